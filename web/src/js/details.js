// The details view's factory, `createDetailsUI`, for the page application.
import { createDetailsUI } from '../details/detailsView.js';

window.createDetailsUI = createDetailsUI;
