// The meter's row renderer factory, `createMeterUI`, for the page application.
import { createMeterUI } from '../meter/rowRenderer.js';

window.createMeterUI = createMeterUI;
