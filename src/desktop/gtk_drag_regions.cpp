// Drag regions: a page marks the parts of a window that move it, as a title bar would, with
// the style "app-region: drag" (or "-webkit-app-region"), and punches holes into them with
// "no-drag". WebKitGTK drops both declarations when it reads a style sheet, so the shell reads
// the page's style sheets itself, in a script world of its own that pages cannot reach: a press
// of the primary button on a drag region goes to the shell instead of the page, and the shell
// starts the window manager's move of that window while the button is held.
#include <string>
#include <string_view>

#include "desktop/gtk_shell_impl.h"

namespace korvane::desktop {
namespace {

// The shell's own script world: it shares the page's document, not its script globals, so no
// page script can post to the handler registered there.
constexpr const char* kShellWorld = "korvane-shell";
// The script below spells out the same name as a property of messageHandlers, where this constant
// cannot reach. The two must change together: otherwise the script finds no channel, returns at
// once and leaves every press to the page.
constexpr const char* kMoveHandler = "korvaneShellMove";

// On a press the script rebuilds the rule list, climbs from the pressed element until one has a
// region, and posts if that is drag. Specificity is packed into one number so that a plain
// comparison ranks selectors: "#bar .title:hover span" has one id, two class-like parts and one
// type, giving 1002001, which beats ".title" at 1000. Importance is compared before it, and the
// order in the document last. Media conditions stay with each rule and are asked at the press, so
// a resized window needs no new parse.
constexpr std::string_view kDragRegionScript = R"js((function () {
  'use strict';
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.korvaneShellMove;
  if (!channel) return;

  // The region rules of each style sheet, by its address or its text, and those of the
  // document's sheets in the document's order.
  var sheets = new Map();
  var order = [];

  function skipString(text, at) {
    var quote = text.charAt(at);
    for (var i = at + 1; i < text.length; i++) {
      var c = text.charAt(i);
      if (c === '\\') i++;
      else if (c === quote) return i;
    }
    return text.length;
  }

  // The brace that closes the block opened at `open`; strings and nested blocks skipped.
  function blockEnd(text, open, end) {
    var depth = 0;
    for (var i = open; i < end; i++) {
      var c = text.charAt(i);
      if (c === '"' || c === "'") i = skipString(text, i);
      else if (c === '{') depth++;
      else if (c === '}' && --depth === 0) return i;
    }
    return end;
  }

  // Splits at `separator` outside strings, brackets and parentheses.
  function splitTop(text, separator) {
    var parts = [];
    var depth = 0;
    var from = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charAt(i);
      if (c === '"' || c === "'") i = skipString(text, i);
      else if (c === '(' || c === '[') depth++;
      else if (c === ')' || c === ']') depth--;
      else if (c === separator && depth === 0) {
        parts.push(text.slice(from, i));
        from = i + 1;
      }
    }
    parts.push(text.slice(from));
    return parts;
  }

  // The region a block of declarations sets: {value, important}, or null.
  function declaredRegion(block) {
    var found = null;
    splitTop(block, ';').forEach(function (declaration) {
      var colon = declaration.indexOf(':');
      if (colon < 0) return;
      var name = declaration.slice(0, colon).trim().toLowerCase();
      if (name !== 'app-region' && name !== '-webkit-app-region') return;
      var value = declaration.slice(colon + 1).trim().toLowerCase();
      var important = /!\s*important$/.test(value);
      value = value.replace(/!\s*important$/, '').trim();
      if (value !== 'drag' && value !== 'no-drag') return;
      if (!found || important || !found.important) found = {value: value, important: important};
    });
    return found;
  }

  // (ids, classes and the like, types) as one number; the arguments of :not, :is and :has
  // count, those of :where do not.
  function specificity(selector) {
    var s = selector.replace(/"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'/g, '');
    var ids = 0, classes = 0, types = 0;
    s = s.replace(/:where\((?:[^()]|\([^()]*\))*\)/gi, ' ');
    s = s.replace(/:(?:not|is|has|matches)\(/gi, ' (');
    s = s.replace(/\[[^\]]*\]/g, function () { classes++; return ' '; });
    s = s.replace(/::[\w-]+(?:\([^)]*\))?/g, function () { types++; return ' '; });
    s = s.replace(/:[\w-]+(?:\([^)]*\))?/g, function () { classes++; return ' '; });
    s = s.replace(/#[\w-]+/g, function () { ids++; return ' '; });
    s = s.replace(/\.[\w-]+/g, function () { classes++; return ' '; });
    s.replace(/[a-zA-Z][\w-]*/g, function () { types++; return ''; });
    return ids * 1e6 + classes * 1e3 + types;
  }

  // The style rules that set a region, with the media conditions around them.
  function readRules(text, start, end, media, out) {
    var at = start;
    while (at < end) {
      var open = -1;
      for (var i = at; i < end; i++) {
        var c = text.charAt(i);
        if (c === '"' || c === "'") {
          i = skipString(text, i);
        } else if (c === ';') {
          at = i + 1;  // a statement such as @charset or @import
        } else if (c === '{') {
          open = i;
          break;
        }
      }
      if (open < 0) return;
      var prelude = text.slice(at, open).trim();
      var close = blockEnd(text, open, end);
      if (/^@media\b/i.test(prelude)) {
        readRules(text, open + 1, close, media.concat([prelude.slice(6).trim()]), out);
      } else if (prelude.charAt(0) !== '@') {
        var region = declaredRegion(text.slice(open + 1, close));
        if (region) {
          splitTop(prelude, ',').forEach(function (selector) {
            selector = selector.trim();
            if (!selector) return;
            out.push({selector: selector, specificity: specificity(selector), media: media,
                      value: region.value, important: region.important});
          });
        }
      }
      at = close + 1;
    }
  }

  function parse(text, media) {
    var out = [];
    var plain = text.replace(/\/\*[\s\S]*?\*\//g, '');
    readRules(plain, 0, plain.length, media, out);
    return out;
  }

  // The page's own style sheet, read at once: a press is decided before it reaches the page.
  function linkedText(link) {
    try {
      var request = new XMLHttpRequest();
      request.open('GET', link.href, false);
      request.send();
      return request.status === 200 ? request.responseText : '';
    } catch (error) {
      return '';
    }
  }

  // The rules of the style sheets the document has now, in its order; each sheet is read once.
  function refresh() {
    var rules = [];
    document.querySelectorAll('link[rel~="stylesheet"][href], style').forEach(function (element) {
      if (element.disabled) return;
      var inline = element.tagName === 'STYLE';
      var key = (inline ? 'style:' + element.textContent : 'link:' + element.href) + '\n' +
          (element.media || '');
      var parsed = sheets.get(key);
      if (!parsed) {
        parsed = parse(inline ? element.textContent : linkedText(element),
                       element.media ? [element.media] : []);
        sheets.set(key, parsed);
      }
      rules = rules.concat(parsed);
    });
    order = rules;
  }

  function applies(rule, element) {
    for (var i = 0; i < rule.media.length; i++) {
      if (!window.matchMedia(rule.media[i]).matches) return false;
    }
    try {
      return element.matches(rule.selector);
    } catch (error) {
      return false;
    }
  }

  // The region of the element itself: the winning declaration among the rules that match it.
  function ownRegion(element) {
    var best = null;
    order.forEach(function (rule) {
      if (!applies(rule, element)) return;
      if (best && (best.important && !rule.important ||
                   best.important === rule.important && best.specificity > rule.specificity)) {
        return;
      }
      best = rule;  // of two equal ones, the later
    });
    return best ? best.value : null;
  }

  // The innermost element with a region of its own decides: a no-drag control inside a drag
  // header is not part of the drag region, a plain text inside it is.
  function regionAt(node) {
    for (var element = node && node.nodeType === 1 ? node : node && node.parentElement;
         element; element = element.parentElement) {
      var value = ownRegion(element);
      if (value) return value;
    }
    return null;
  }

  document.addEventListener('DOMContentLoaded', refresh);
  window.addEventListener('load', refresh);

  window.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !event.isTrusted) return;
    refresh();
    if (regionAt(event.target) !== 'drag') return;
    // The press belongs to the window, as on a title bar: the page does not see it.
    event.preventDefault();
    event.stopImmediatePropagation();
    channel.postMessage(null);
  }, true);
})();
)js";

// Answers the script's post and starts the move if the view shows one of the shell's own pages.
// The message body is null and is not read; the message serves only for its script context. The
// reply goes out first, so it does not depend on the address check.
gboolean on_move_request(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  // The pointer given to g_signal_connect in add_drag_regions. Each connection carries its own
  // window, so a press moves the window whose content manager received the message.
  auto* w = static_cast<ShellWindow*>(data);
  // The value has to be made in a script context, and the message's own is at hand. That context
  // is borrowed and not released here; the new value is a reference this function owns.
  JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(message));
  // Settles the promise that postMessage returned in the script. The script ignores the result, so
  // null is enough.
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
  // Read when the message arrives, so after a navigation the check applies to the page shown now.
  // The string belongs to the view and is not freed; it is null when the view has no address, and
  // then no move starts.
  const char* uri = webkit_web_view_get_uri(w->view);
  // For a page of another origin nothing moves, although the script has already withheld the press
  // from that page.
  if (uri && is_own_origin(uri)) w->impl->begin_move(*w);
  // TRUE marks the message as handled and stops further handlers of the signal, also when no move
  // was started.
  return TRUE;
}

}  // namespace

// Sets up both ends of the channel for one window: the script that posts and the handler that
// receives. It has to run before the window's page loads, since user scripts are injected during a
// load. The window's address goes into the signal connection, so w must stay where it is for as
// long as its content manager can emit.
void GtkShell::Impl::add_drag_regions(ShellWindow& w) {
  // Injection at document start puts the script's capturing mousedown listener on the window ahead
  // of those the page's scripts add, which lets it stop a press before they see it. Only the top
  // frame gets the script, so presses inside embedded frames are not examined. The two null lists
  // set no address limits, which is why on_move_request checks the origin. Passing data() as a C
  // string works because the view covers a whole literal, with its terminating null right behind
  // it.
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kDragRegionScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content, script);
  // The manager keeps its own reference, so this gives up only the one from the constructor and
  // the script stays installed.
  webkit_user_script_unref(script);
  // The handler name is the signal's detail, so on_move_request is called only for messages posted
  // to korvaneShellMove. Connecting before the registration below means that no message can arrive
  // without a receiver. The joined string is a temporary that lives until the call returns, which
  // is long enough because GLib only parses the name.
  g_signal_connect(w.content,
                   (std::string("script-message-with-reply-received::") + kMoveHandler).c_str(),
                   G_CALLBACK(on_move_request), &w);
  // The world must be the one the script was created for: a handler registered in another would be
  // absent from the script's messageHandlers, and the script would return without listening for
  // presses.
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content, kMoveHandler,
                                                                         kShellWorld);
}

}  // namespace korvane::desktop
