// The battle clock's factory, `createBattleTimeUI`, for the page application.
import { createBattleTimeUI } from '../meter/battleClock.js';

window.createBattleTimeUI = createBattleTimeUI;
