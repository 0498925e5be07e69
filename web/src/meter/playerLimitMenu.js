// The settings panel's player-limit choice (its markup comes with the settings view).
const PLAYER_LIMIT_CHOICES = [4, 5, 6, 7, 8, 10, 12];

function option(n, choose) {
  const item = document.createElement('div');
  item.className = 'playerLimitOption';
  item.dataset.value = String(n);
  item.textContent = String(n);
  item.addEventListener('click', (event) => {
    event.stopPropagation();
    choose(n);
  });
  return item;
}

// meter: the meter view, whose playerLimit the menu shows and sets.
export function bindPlayerLimitMenu(meter) {
  const wrapper = document.querySelector('.playerLimitDropdownWrapper');
  if (!wrapper || wrapper.dataset.bound === 'true') return;
  wrapper.dataset.bound = 'true';
  const button = wrapper.querySelector('button');
  let menu = wrapper.querySelector('.playerLimitMenu');
  if (!menu) {
    menu = document.createElement('div');
    menu.className = 'playerLimitMenu';
    wrapper.appendChild(menu);
  }
  menu.style.display = 'none';
  const mark = () => {
    if (button) button.textContent = String(meter.playerLimit);
    for (const item of menu.children) item.classList.toggle('isActive', Number(item.dataset.value) === meter.playerLimit);
  };
  const choose = (n) => {
    meter.playerLimit = n;
    meter.app.safeSetSetting('dpsMeter.playerLimit', String(n));
    mark();
    menu.style.display = 'none';
    meter.renderCurrentRows();
  };
  menu.replaceChildren(...PLAYER_LIMIT_CHOICES.map((n) => option(n, choose)));
  if (button) {
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      menu.style.display = menu.style.display === 'flex' ? 'none' : 'flex';
    });
  }
  document.addEventListener('click', (event) => {
    if (!wrapper.contains(event.target)) menu.style.display = 'none';
  });
  mark();
}
