// The battle history view's factory, `createHistoryUI`, for the page application.
import { createHistoryUI } from '../history/historyView.js';

window.createHistoryUI = createHistoryUI;
