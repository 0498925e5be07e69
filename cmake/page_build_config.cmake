# The build settings that reach the pages. They are written into a JSON file that the page
# scripts' bundler puts into the scripts themselves. Every address has no default: unset, the
# page feature it serves makes no request and says so.

set(KV_RELEASE_SERVER_ORIGIN "" CACHE STRING
  "Origin of the release server whose /latest-v2.json the meter reads, \"https://\" and a host (empty: no update check)")
set(KV_SKILL_ICON_ORIGIN "" CACHE STRING
  "Origin of the asset host with the game's skill icons, \"https://\" and a host (empty: drawn fallback icons)")
set(KV_DISCORD_INVITE_URL "" CACHE STRING "The community's Discord invite, an https:// address (empty: none)")
set(KV_WEBSITE_URL "" CACHE STRING "The maker's web site, an https:// address (empty: none)")
set(KV_WEBSITE_NAME "" CACHE STRING "The web site's name on its button (empty: no button)")
set(KV_RELEASES_URL "" CACHE STRING "The project's releases page, an https:// address (empty: none)")
set(KV_SUPPORT_AFDIAN_URL "" CACHE STRING "Support dialog: the author's Afdian page, an https address (empty: none)")
set(KV_SUPPORT_KOFI_URL "" CACHE STRING "Support dialog: the author's Ko-fi page, an https address (empty: none)")
set(KV_SUPPORT_PAYPAL_URL "" CACHE STRING "Support dialog: the author's PayPal page, an https address (empty: none)")
set(KV_SUPPORT_BTC_ADDRESS "" CACHE STRING "Support dialog: the author's BTC wallet address (empty: none)")
set(KV_SUPPORT_ETH_ADDRESS "" CACHE STRING "Support dialog: the author's ETH wallet address (empty: none)")
set(KV_SUPPORT_USDC_ADDRESS "" CACHE STRING "Support dialog: the author's USDC wallet address (empty: none)")
set(KV_SUPPORT_AFDIAN_QR "" CACHE FILEPATH "Support dialog: PNG of the Afdian QR code (empty: none)")
set(KV_SUPPORT_KOFI_QR "" CACHE FILEPATH "Support dialog: PNG of the Ko-fi QR code (empty: none)")
set(KV_SUPPORT_WECHAT_QR "" CACHE FILEPATH "Support dialog: PNG of the WeChat QR code (empty: none)")

# Values go into the JSON text as they are: only forms that need no escaping are accepted.
function(_kv_page_setting name pattern what)
  if(NOT "${${name}}" STREQUAL "" AND NOT "${${name}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name} must be ${what}, not '${${name}}'")
  endif()
endfunction()

# kv_page_build_config(<settings variable> <list variable>): writes the settings file, sets
# <settings variable> to its path and appends to <list variable> the EXTRA entries of
# kv_page_bundle for the QR pictures the build ships.
function(kv_page_build_config settings_out out)
  foreach(name KV_RELEASE_SERVER_ORIGIN KV_SKILL_ICON_ORIGIN)
    _kv_page_setting(${name} "^https://[A-Za-z0-9.-]+(:[0-9]+)?$" "\"https://\" and a host with nothing after it")
  endforeach()
  foreach(name KV_SUPPORT_AFDIAN_URL KV_SUPPORT_KOFI_URL KV_SUPPORT_PAYPAL_URL
               KV_DISCORD_INVITE_URL KV_WEBSITE_URL KV_RELEASES_URL)
    _kv_page_setting(${name} "^https://[A-Za-z0-9._~:/?#@!$&()*+,;=%-]+$" "an https address")
  endforeach()
  if("${KV_WEBSITE_NAME}" MATCHES "[\"'\\<>\n\r]")
    message(FATAL_ERROR "KV_WEBSITE_NAME must not hold quotes, backslashes, angle brackets or line breaks")
  endif()
  foreach(name KV_SUPPORT_BTC_ADDRESS KV_SUPPORT_ETH_ADDRESS KV_SUPPORT_USDC_ADDRESS)
    _kv_page_setting(${name} "^[A-Za-z0-9]+$" "letters and digits only")
  endforeach()

  set(entries ${${out}})
  set(qr_kinds "")
  foreach(kind afdian kofi wechat)
    string(TOUPPER "${kind}" upper)
    set(file "${KV_SUPPORT_${upper}_QR}")
    if(file STREQUAL "")
      continue()
    endif()
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "KV_SUPPORT_${upper}_QR names a file that does not exist: ${file}")
    endif()
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND entries "${file}=/assets/${kind}.png")
    if(qr_kinds STREQUAL "")
      set(qr_kinds "\"${kind}\"")
    else()
      string(APPEND qr_kinds ", \"${kind}\"")
    endif()
  endforeach()

  set(config_file "${CMAKE_BINARY_DIR}/page_config/build_settings.json")
  set(text "{
  \"npcapDownloadUrl\": \"\",
  \"webFontSheets\": [],
  \"releaseServerOrigin\": \"${KV_RELEASE_SERVER_ORIGIN}\",
  \"support\": {
    \"afdianUrl\": \"${KV_SUPPORT_AFDIAN_URL}\",
    \"kofiUrl\": \"${KV_SUPPORT_KOFI_URL}\",
    \"paypalUrl\": \"${KV_SUPPORT_PAYPAL_URL}\",
    \"btcAddress\": \"${KV_SUPPORT_BTC_ADDRESS}\",
    \"ethAddress\": \"${KV_SUPPORT_ETH_ADDRESS}\",
    \"usdcAddress\": \"${KV_SUPPORT_USDC_ADDRESS}\",
    \"qrKinds\": [${qr_kinds}]
  },
  \"skillIconOrigin\": \"${KV_SKILL_ICON_ORIGIN}\",
  \"discordInviteUrl\": \"${KV_DISCORD_INVITE_URL}\",
  \"websiteUrl\": \"${KV_WEBSITE_URL}\",
  \"websiteName\": \"${KV_WEBSITE_NAME}\",
  \"releasesUrl\": \"${KV_RELEASES_URL}\"
}
")
  set(old "")
  if(EXISTS "${config_file}")
    file(READ "${config_file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${config_file}" "${text}")
  endif()
  set(${settings_out} "${config_file}" PARENT_SCOPE)
  set(${out} ${entries} PARENT_SCOPE)
endfunction()
