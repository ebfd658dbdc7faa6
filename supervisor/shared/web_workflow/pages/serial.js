// The console over a WebSocket. The board's status line comes as an OSC 0 title sequence
// (ESC ] 0; ... ESC \) and is shown above the output; other escape sequences are dropped.
const $ = id => document.getElementById(id);
const out = $('out'), input = $('input');
let ws, pending = '';

function show(text) {
  pending += text;
  let plain = '';
  for (;;) {
    const esc = pending.indexOf('\x1b');
    if (esc < 0) { plain += pending; pending = ''; break; }
    plain += pending.slice(0, esc);
    const rest = pending.slice(esc);
    const title = rest.match(/^\x1b\]0;([^\x1b\x07]*)(\x1b\\|\x07)/);
    const csi = rest.match(/^\x1b\[[0-9;?]*[A-Za-z]/);
    if (title) { $('title').textContent = title[1]; pending = rest.slice(title[0].length); }
    else if (csi) pending = rest.slice(csi[0].length);
    else if (rest.length < 64 && !/^\x1b[^\]\[]/.test(rest)) break;  // wait for the rest
    else pending = rest.slice(1);
  }
  for (const ch of plain.replace(/\r\n/g, '\n')) {
    if (ch == '\b') out.textContent = out.textContent.slice(0, -1);
    else if (ch != '\r') out.textContent += ch;
  }
  if (out.textContent.length > 100000) out.textContent = out.textContent.slice(-50000);
  out.scrollTop = out.scrollHeight;
}

function connect() {
  ws = new WebSocket((location.protocol == 'https:' ? 'wss://' : 'ws://') + location.host + '/qln/serial/');
  ws.onopen = () => { $('state').textContent = 'connected'; input.focus(); };
  ws.onmessage = e => show(e.data);
  ws.onclose = () => { $('state').textContent = 'disconnected, retrying'; setTimeout(connect, 2000); };
}

const send = t => { if (ws && ws.readyState == 1) ws.send(t); };
$('line').onsubmit = e => { e.preventDefault(); send(input.value + '\r'); input.value = ''; };
input.addEventListener('keydown', e => {
  if (e.ctrlKey && 'cd'.includes(e.key)) { e.preventDefault(); send(e.key == 'c' ? '\x03' : '\x04'); }
  else if (e.key == 'Tab') { e.preventDefault(); send(input.value + '\t'); input.value = ''; }
});
$('ctrlc').onclick = () => send('\x03');
$('ctrld').onclick = () => send('\x04');
connect();
