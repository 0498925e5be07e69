// The update check, published as the page global `ReleaseChecker`.
import { ReleaseChecker } from '../release/releaseChecker.js';

window.ReleaseChecker = ReleaseChecker;
