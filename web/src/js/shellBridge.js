// The one page script that talks to the back end. It turns the shell's named commands and
// events into two page objects, `dpsData` and `javaBridge`, whose getters answer at once from
// caches that events, polls and background requests keep fresh. It runs first among the page
// scripts: it also decides which view this window shows.
import { takeShell } from '../bridge/shellAccess.js';
import { selectView, applyView } from '../bridge/viewSelection.js';
import { createBridgeState } from '../bridge/bridgeState.js';
import { createDpsData } from '../bridge/dpsData.js';
import { createJavaBridge } from '../bridge/javaBridge.js';
import { sendLoadTimeRequests, startPolls } from '../bridge/loadTime.js';
import { listenToEvents } from '../bridge/events.js';
import { createOverlayWindow } from '../bridge/overlayWindow.js';
import { loadWebFonts } from '../bridge/webFonts.js';

loadWebFonts();

// Without the shell there is no back end to talk to: no bridge and no view. The page
// application starts on its own after its wait for the bridge runs out.
const access = takeShell(window.korvaneShell);
if (access) {
  const view = selectView(access.label());
  applyView(view);
  const store = createBridgeState(access);
  window.dpsData = createDpsData(access, store);
  window.javaBridge = createJavaBridge(access, store);
  sendLoadTimeRequests(access, store);
  const overlay = createOverlayWindow(view, access.fire);
  listenToEvents(access, store, overlay);
  startPolls(store);
  overlay.install();
}
