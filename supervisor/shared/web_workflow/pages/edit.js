// The editor: the file named after "#" (code.py by default), saved through the file API.
// Saving makes the board reload its program, as saving over USB does.
const $ = id => document.getElementById(id);
const path = decodeURIComponent(location.hash.slice(1)) || '/code.py';
const url = '/fs' + path.split('/').map(encodeURIComponent).join('/');
const say = t => { $('status').textContent = t; };
const text = $('text');
let saved = '';

$('name').textContent = path;
document.title = path;
fetch(url).then(r => r.ok ? r.text() : (r.status == 404 ? '' : Promise.reject(new Error(r.status + ' ' + r.statusText))))
  .then(t => { text.value = saved = t; text.focus(); }, e => say(e.message));

async function save() {
  say('Saving');
  try {
    const r = await fetch(url, {method: 'PUT', body: text.value, headers: {'X-Timestamp': String(Date.now())}});
    if (r.status == 409) throw new Error('Not saved: the computer has the drive over USB');
    if (!r.ok) throw new Error('Not saved: ' + r.status + ' ' + r.statusText);
    saved = text.value;
    say('Saved');
  } catch (e) { say(e.message); }
}

$('save').onclick = save;
document.addEventListener('keydown', e => {
  if ((e.ctrlKey || e.metaKey) && e.key == 's') { e.preventDefault(); save(); }
});
text.addEventListener('keydown', e => {
  // Tab indents by four spaces; Escape then Tab leaves the text box.
  if (e.key == 'Tab' && !e.shiftKey && !text.dataset.leave) {
    e.preventDefault();
    text.setRangeText('    ', text.selectionStart, text.selectionEnd, 'end');
  }
  text.dataset.leave = e.key == 'Escape' ? '1' : '';
});
window.onbeforeunload = () => text.value != saved ? true : undefined;
