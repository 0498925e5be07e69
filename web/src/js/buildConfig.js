// Settings of the build that the pages read. Every value is empty here on purpose: an
// address the build does not set is a feature that makes no request. A build that has
// these settings writes this file with its own values (cmake/page_build_config.cmake).
window.KV_BUILD_CONFIG = Object.freeze({
  // Address of the capture driver's download page, offered when capture cannot start.
  npcapDownloadUrl: '',
  // Full addresses of the web-font style sheets (CJK fonts); none means the system fonts.
  webFontSheets: Object.freeze([]),
  // Origin of the release server ("https://" and a host) whose "/latest-v2.json" the meter
  // window reads once per start; none means no update check.
  releaseServerOrigin: '',
  // Ways to support the author: donation pages to open, wallet addresses to copy, and the
  // kinds ("afdian", "kofi", "wechat") whose QR picture the build ships as ./assets/<kind>.png.
  support: Object.freeze({
    afdianUrl: '',
    kofiUrl: '',
    paypalUrl: '',
    btcAddress: '',
    ethAddress: '',
    usdcAddress: '',
    qrKinds: Object.freeze([]),
  }),
  // Origin ("https://host") of the asset host with the game's skill icons; none means the
  // drawn fallback icons and no icon request.
  skillIconOrigin: '',
  // The settings view's footer: the community's Discord invite and the maker's web site.
  discordInviteUrl: '',
  websiteUrl: '',
  websiteName: '',
  // The project's releases page, opened from the version in the settings view.
  releasesUrl: '',
});
