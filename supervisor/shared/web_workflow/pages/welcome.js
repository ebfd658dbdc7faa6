fetch('/qln/version.json').then(r => r.json()).then(v => {
  document.getElementById('about').textContent =
    `Quillon ${v.version} (${v.build_date}) on ${v.mcu_name}, ${v.ip}` + (v.port != 80 ? `:${v.port}` : '');
}).catch(() => {});
