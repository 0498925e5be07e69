// Details requests routed to the window that shows them: the sending window only describes
// what to show, and shows it itself when the request cannot be sent.
import { toText, LOG } from '../lib/text.js';
import { bridge, callBridge } from '../lib/bridge.js';

// Shows a details request in the window meant for it; the fallback shows it here. Answers
// whether the request reached the back end.
export function openDetailsSurface(app, request, fallback) {
  const runFallback = () => {
    try {
      if (typeof fallback === 'function') fallback();
    } catch (err) {
      console.error(LOG + ' details fallback failed', err);
    }
  };
  const b = bridge();
  if (app.view === 'details' || !b || typeof b.requestDetailsView !== 'function') {
    runFallback();
    return Promise.resolve(false);
  }
  let sent;
  try {
    sent = b.requestDetailsView(request);
  } catch (err) {
    console.error(LOG + ' requestDetailsView failed', err);
    runFallback();
    return Promise.resolve(false);
  }
  return Promise.resolve(sent).then(
    () => true,
    (err) => {
      console.error(LOG + ' requestDetailsView failed', err);
      runFallback();
      return false;
    },
  );
}

export function openHistoryPanel(app) {
  if (app.historyUI) app.historyUI.open();
}

// A fight picked in the history view; a record without id is shown here.
export function openFightFromHistory(app, record) {
  const fallback = () => {
    if (app.historyUI) app.historyUI.close();
    if (app.detailsUI) app.detailsUI.openHistoryFight(record);
  };
  const id = record && record.id !== undefined && record.id !== null ? toText(record.id) : '';
  if (!id) {
    fallback();
    return Promise.resolve(false);
  }
  return openDetailsSurface(app, { kind: 'fight', fightId: id }, fallback);
}

// The meter window opens the Settings window; elsewhere the panel opens in place.
export function onSettingsButton(app) {
  if (app.view === 'main') {
    callBridge('openSettingsWindow');
    return;
  }
  app.settings.refreshMonitorList().then(() => app.settings.initializeSettingsDropdowns());
  app.settings.toggleSettingsPanel();
}

// The details view's back button: the history, here in the meter window, else in its window;
// a fight's own window then closes itself.
export function onDetailsBack(app) {
  if (app.view === 'main') {
    openHistoryPanel(app);
    return Promise.resolve();
  }
  const b = bridge();
  const sent =
    b && typeof b.requestDetailsView === 'function'
      ? Promise.resolve()
          .then(() => b.requestDetailsView({ kind: 'history' }))
          .then(
            () => true,
            () => false,
          )
      : Promise.resolve(false);
  return sent.then((ok) => {
    if (app.detailsWindow.isFightWindow) callBridge('closeToolWindow');
    else if (!ok) openHistoryPanel(app);
  });
}
