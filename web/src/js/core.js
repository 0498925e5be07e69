// The page application: the window's single `DpsApp`, published as `dpsApp`, started once the
// page is there and the bridge has come (or the wait for it ran out).
import { DpsApp } from '../app/dpsApp.js';
import { onDomReady } from '../lib/dom.js';

const app = new DpsApp();
window.dpsApp = app;
onDomReady(() => app.waitForBridgeAndStart());
