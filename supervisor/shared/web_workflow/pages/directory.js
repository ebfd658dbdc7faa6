// The file browser: the file API's listing of one folder, with upload, download, rename,
// delete and new folder. The folder is the part of the location after "#".
const $ = id => document.getElementById(id);
const dir = () => decodeURIComponent(location.hash.slice(1)) || '/';
const url = p => '/fs' + p.split('/').map(encodeURIComponent).join('/');
const say = t => { $('status').textContent = t; };

async function call(method, path, init = {}) {
  const r = await fetch(url(path), Object.assign({method}, init));
  if (r.status == 409) throw new Error('The drive is in use by the computer over USB (409)');
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${r.statusText}`);
  return r;
}

function cell(row, content) { const td = row.insertCell(); if (content) td.append(content); return td; }
function button(text, act) { const b = document.createElement('button'); b.textContent = text; b.onclick = act; return b; }

async function show() {
  const d = dir();
  $('path').textContent = d;
  const r = await call('GET', d == '/' ? '/' : d + '/', {headers: {Accept: 'application/json'}});
  const j = await r.json();
  const rows = $('files');
  rows.textContent = '';
  if (d != '/') {
    const up = document.createElement('a');
    up.textContent = '..'; up.href = '#' + (d.replace(/\/[^/]*$/, '') || '/');
    cell(rows.insertRow(), up);
  }
  j.files.sort((a, b) => (b.directory - a.directory) || a.name.localeCompare(b.name));
  for (const f of j.files) {
    const p = (d == '/' ? '' : d) + '/' + f.name;
    const row = rows.insertRow();
    const a = document.createElement('a');
    a.textContent = f.name + (f.directory ? '/' : '');
    if (f.directory) a.href = '#' + p;
    else { a.href = url(p); a.download = f.name; }
    cell(row, a);
    cell(row, f.directory ? '' : String(f.file_size));
    cell(row, new Date(f.modified_ns / 1e6).toLocaleString());
    const acts = cell(row);
    if (!f.directory) {
      const e = document.createElement('a');
      e.textContent = 'edit'; e.href = '/edit/#' + p;
      acts.append(e, ' ');
    }
    acts.append(button('rename', () => act(async () => {
      const to = prompt('New name for ' + f.name, f.name);
      if (to && to != f.name) await call('MOVE', p, {headers: {'X-Destination': url((d == '/' ? '' : d) + '/' + to)}});
    })), ' ', button('delete', () => act(async () => {
      if (confirm('Delete ' + p + (f.directory ? ' and everything in it?' : '?'))) await call('DELETE', p + (f.directory ? '/' : ''));
    })));
  }
  const kb = n => Math.round(n / 1024) + ' KB';
  $('free').textContent = `${kb(j.free * j.block_size)} free of ${kb(j.total * j.block_size)}` + (j.writable ? '' : ' (read-only now: the computer has the drive)');
}

async function act(f) {
  try { await f(); say(''); } catch (e) { say(e.message); }
  try { await show(); } catch (e) { say(e.message); }
}

$('upload').onchange = () => act(async () => {
  for (const f of $('upload').files) {
    say('Uploading ' + f.name);
    await call('PUT', (dir() == '/' ? '' : dir()) + '/' + f.name, {body: f, headers: {'X-Timestamp': String(f.lastModified)}});
  }
  $('upload').value = '';
});
$('mkdir').onclick = () => act(async () => {
  const n = $('folder').value.trim();
  if (n) await call('PUT', (dir() == '/' ? '' : dir()) + '/' + n + '/', {headers: {'X-Timestamp': String(Date.now())}});
  $('folder').value = '';
});
window.onhashchange = () => act(async () => {});
act(async () => {});
