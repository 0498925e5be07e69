#pragma once
// The scripts the shell puts into every page before the page's own scripts run.
//
// The page-side interface is one global object:
//   window.korvaneShell.invoke(name, args)   -> Promise of the reply value (parsed from JSON);
//                                               rejects with the rejection text as a string
//   window.korvaneShell.listen(name, handler) -> Promise of an unlisten() function;
//                                               handler(payload) gets the event's payload value
//   window.korvaneShell.openUrl(url)          -> Promise; opens the address with the system's
//                                               handler when the opener's rules allow it
//   window.korvaneShell.label                 -> the label of the page's own window

#include <string>
#include <string_view>

namespace korvane::webui {

// The name of the script message handler the interface posts to.
inline constexpr std::string_view kMessageHandlerName = "korvaneShell";
// The global function through which the shell hands an event to the page:
// __korvaneShellDispatch(eventName, payloadJsonText).
inline constexpr std::string_view kEventDispatchFunction = "__korvaneShellDispatch";

// The interface object for a page in the window `label`.
std::string shell_interface_script(std::string_view label);

// The opener's link-click script: a primary-button click not handled by the page, without Meta
// or Alt, on an anchor with an address whose target is "_blank" (or with Ctrl or Shift held),
// and with the scheme http, https, mailto or tel, goes to the opener instead of the web view.
std::string_view link_click_script();

// The script that delivers one event to the page's listeners.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace korvane::webui
