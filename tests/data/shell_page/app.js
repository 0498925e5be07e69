// Exercises the page-side shell interface; the shell's GUI tests read the results back.
function show(id, text) {
  document.getElementById(id).textContent = text;
}

(async function () {
  const shell = window.korvaneShell;
  show('label', shell.label);
  const runs = Number(localStorage.getItem('runs') || '0') + 1;
  localStorage.setItem('runs', String(runs));
  show('runs', String(runs));
  show('echo', JSON.stringify(await shell.invoke('echo', {text: '안녕 shell', n: 3})));
  show('later', JSON.stringify(await shell.invoke('later')));
  try {
    await shell.invoke('fail');
  } catch (error) {
    show('failure', typeof error + ': ' + error);
  }
  try {
    await shell.invoke('no_such_command');
  } catch (error) {
    show('unknown', error);
  }
  show('numbers', JSON.stringify(await (await fetch('data/numbers.json')).json()));
  await shell.listen('greeting', (payload) => show('event', JSON.stringify(payload)));
  await shell.invoke('page_ready', {});
})().catch((error) => {
  show('title', 'error: ' + error);
  window.korvaneShell.invoke('page_ready', {error: String(error)});
});
