/*
 * Builds the JavaScript that links a page to the shell. Calls go out as messages answered with
 * JSON text, and events come back through a global dispatch function that finds handlers by event
 * name in a map private to the interface. The link-click script relies on the interface object and
 * leaves a click alone when that is missing.
 */
#include "webui/page_scripts.h"

#include "base/quoted_text.h"

namespace korvane::webui {
namespace {

// Continues the function that shell_interface_script opens, which also declares label. The early
// return keeps the first run's listeners; defining the fixed properties again would throw. A
// handler is stored under the id in the listen reply, so it gets no events before that reply
// arrives. Dispatch walks a copy of the handlers, so one may unlisten during the loop, and a
// throwing handler does not stop the rest. All of them share one parsed payload.
constexpr std::string_view kInterfaceBody = R"js(
  if (window.korvaneShell) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.korvaneShell;
  var listeners = new Map();

  function rejectionText(error) {
    if (typeof error === 'string') return error;
    if (error && error.message !== undefined) return String(error.message);
    return String(error);
  }

  function invoke(name, args) {
    if (!channel) return Promise.reject('the shell is not available');
    var sent;
    try {
      sent = channel.postMessage({cmd: String(name), args: args === undefined ? {} : args});
    } catch (error) {
      return Promise.reject(rejectionText(error));
    }
    return Promise.resolve(sent).then(
        function (text) { return JSON.parse(text); },
        function (error) { throw rejectionText(error); });
  }

  function listen(event, handler) {
    var name = String(event);
    return invoke('plugin:event|listen', {event: name}).then(function (id) {
      var forEvent = listeners.get(name);
      if (!forEvent) {
        forEvent = new Map();
        listeners.set(name, forEvent);
      }
      forEvent.set(id, handler);
      return function unlisten() {
        if (!forEvent.delete(id)) return;
        invoke('plugin:event|unlisten', {event: name, eventId: id}).catch(function () {});
      };
    });
  }

  function openUrl(url) {
    return invoke('plugin:opener|open_url', {url: String(url)});
  }

  Object.defineProperty(window, '__korvaneShellDispatch', {
    value: function (event, payloadText) {
      var forEvent = listeners.get(event);
      if (!forEvent) return;
      var payload = JSON.parse(payloadText);
      Array.from(forEvent.values()).forEach(function (handler) {
        try {
          handler(payload);
        } catch (error) {
          console.error(error);
        }
      });
    },
  });

  Object.defineProperty(window, 'korvaneShell', {
    enumerable: true,
    value: Object.freeze({invoke: invoke, listen: listen, openUrl: openUrl, label: label}),
  });
})();
)js";

// Listens on window in the bubbling phase, so a page handler that cancels the click on an inner
// element wins. The default action is cancelled only once the scheme and the interface are known
// to fit; other links keep their normal behaviour.
constexpr std::string_view kLinkClick = R"js((function () {
  'use strict';
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) {
        anchor = path[i];
        break;
      }
    }
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch (error) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0 || !window.korvaneShell) return;
    event.preventDefault();
    window.korvaneShell.openUrl(url.href).catch(function (error) {
      console.error('[Korvane] ' + error);
    });
  });
})();
)js";

}  // namespace

std::string shell_interface_script(std::string_view label) {
  std::string script = "(function () {\n  'use strict';\n  var label = ";
  // The label becomes script source, so it must go in as a quoted literal.
  script += base::quoted_text(label, base::QuoteStyle::Script);
  script += ";";
  script += kInterfaceBody;
  return script;
}

std::string_view link_click_script() {
  return kLinkClick;
}

std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  // The guard makes the script do nothing in a page without the interface.
  std::string script = "window.__korvaneShellDispatch && window.__korvaneShellDispatch(";
  script += base::quoted_text(event, base::QuoteStyle::Script);
  script += ", ";
  // The JSON travels as a string argument, not as an object literal, because the page side runs
  // JSON.parse on it: {"a":1} arrives as seven characters of text.
  script += base::quoted_text(payload_json, base::QuoteStyle::Script);
  script += ");";
  return script;
}

}  // namespace korvane::webui
