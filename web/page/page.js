// The worksheet page: the options as a teacher chooses them, a preview that
// follows every change, and the URL that names the sheets.
'use strict';

(() => {
  const token = document.querySelector('meta[name="tallora-print-token"]').content;
  // The names this server's URLs take: a choice it does not take is not
  // offered.
  const taken = document.querySelector('meta[name="tallora-query-names"]').content.split(' ');
  const form = document.getElementById('options');
  const boxes = Array.from(form.querySelectorAll('[data-box]'));
  const count = document.getElementById('count');
  const newProblems = document.getElementById('new-problems');
  const download = document.getElementById('download');
  const queue = document.getElementById('queue');
  const printButton = document.getElementById('print');
  const printArea = document.getElementById('print-area');
  const printPdfArea = document.getElementById('print-pdf-area');
  const printPdf = document.getElementById('print-pdf');
  const confirmDialog = document.getElementById('confirm');
  const confirmHeading = document.getElementById('confirm-heading');
  const confirmText = document.getElementById('confirm-text');
  const confirmPrint = document.getElementById('confirm-print');
  const preview = document.getElementById('preview');
  const status = document.getElementById('status');
  const problem = document.getElementById('problem');
  const seedShown = document.getElementById('seed');
  const subject = document.getElementById('subject');
  const command = document.getElementById('command');

  let seed = null;
  let query = '';
  let good = false;
  let shown = null; // the sheet.json of the sheets in view
  let pending = null;
  let timer = 0;
  let sending = false;
  // A URL's value that no control can show (pages=0) stays in the URL as it
  // was, and the server's refusal says what is wrong, until a control of
  // that name is changed.
  const kept = new Map();

  // A seed of the whole 32-bit range, as `tallora print` picks one.
  function freshSeed() {
    const value = new Uint32Array(1);
    crypto.getRandomValues(value);
    return String(value[0]);
  }

  function controlsOf(box) {
    return Array.from(box.querySelectorAll('input, select'));
  }

  // The query names in the order of the page, each with its controls.
  function controlsByName() {
    const named = new Map();
    for (const box of boxes) {
      for (const control of controlsOf(box)) {
        if (!named.has(control.name)) named.set(control.name, []);
        named.get(control.name).push(control);
      }
    }
    return named;
  }
  const named = controlsByName();
  for (const [name] of named) {
    if (!taken.includes(name)) boxOf(name).hidden = true;
  }

  // A group of choices none of which is offered goes too.
  function hideEmptyGroups() {
    for (const group of form.querySelectorAll('.class-set')) {
      group.hidden = !Array.from(group.querySelectorAll('[data-box]')).some((box) => !box.hidden);
    }
  }
  hideEmptyGroups();

  function boxOf(name) {
    return named.get(name)[0].closest('[data-box]');
  }

  // The value a URL's text stands for, as the command line reads it: an
  // alias ("x" for "*"), a folded case.
  function readValue(control, text) {
    const aliases = control.dataset.aliases || '';
    for (let i = 0; i + 1 < aliases.length; i += 2) {
      if (aliases[i] === text) return aliases[i + 1];
    }
    return control.dataset.folds === 'y' ? text.toUpperCase() : text;
  }

  // One control's part of its option's value.
  function valueOf(control) {
    if (control.type === 'checkbox') return control.checked ? 'y' : 'n';
    return control.value.trim();
  }

  // The value of the option `name` as the controls show it; digits' parts
  // are joined by a comma ("3,2").
  function optionValue(name) {
    const controls = named.get(name);
    if (controls[0].type === 'radio') {
      const checked = controls.find((c) => c.checked);
      return checked ? checked.value : '';
    }
    return controls.map(valueOf).join(',');
  }

  function isDefault(name) {
    const controls = named.get(name);
    if (controls[0].type === 'radio') return controls.find((c) => c.checked)?.hasAttribute('data-default');
    if (controls[0].type === 'checkbox') return !controls[0].checked;
    return optionValue(name) === '';
  }

  // The query the controls make: the command line's names, in the page's
  // order, the seed after the worksheet options; a choice for a class set
  // only when it is not the default, so a server without it still answers.
  function currentQuery() {
    const parts = [];
    const add = (name, value) => parts.push(name + '=' + encodeURIComponent(value));
    for (const [name] of named) {
      if (name === 'count') add('seed', seed);
      const box = boxOf(name);
      if (box.hasAttribute('data-optional') && (box.hidden || (!kept.has(name) && isDefault(name)))) continue;
      add(name, kept.has(name) ? kept.get(name) : optionValue(name));
    }
    return parts.join('&');
  }

  // Sets one control to a URL's value; false when it cannot show it.
  function setControl(control, text) {
    const value = readValue(control, text);
    if (control.type === 'checkbox') {
      if (value !== 'Y' && value !== 'N') return false;
      control.checked = value === 'Y';
      return true;
    }
    if (control.tagName === 'SELECT') {
      if (!Array.from(control.options).some((o) => o.value === value)) {
        // Shown as it is, beside the refusal.
        const option = document.createElement('option');
        option.textContent = value;
        option.dataset.given = '';
        control.append(option);
        control.value = value;
        return false;
      }
    }
    control.value = value;
    return control.value === value;
  }

  // Puts a query's values in the controls; a value they cannot show is
  // kept as it is.
  function fill(text) {
    const params = new URLSearchParams(text.replace(/\+/g, '%2B'));
    for (const [name, controls] of named) {
      if (!params.has(name)) continue;
      const given = params.get(name);
      let shows = true;
      if (controls[0].type === 'radio') {
        const choice = controls.find((c) => c.value === readValue(c, given));
        for (const c of controls) c.checked = c === choice;
        shows = choice !== undefined;
      } else {
        const parts = controls.length > 1 ? given.split(',') : [given];
        shows = parts.length === controls.length;
        controls.forEach((control, i) => {
          if (parts[i] !== undefined) shows = setControl(control, parts[i]) && shows;
        });
      }
      if (!shows) kept.set(name, given);
    }
    if (params.has('seed')) seed = params.get('seed');
  }

  // Each rule is shown with the operation it belongs to only.
  function showRules() {
    const operation = optionValue(form.querySelector('[data-operations] input').name);
    for (const box of form.querySelectorAll('[data-operation]')) {
      box.hidden = box.dataset.operation !== operation;
    }
  }

  function clearRefusal() {
    for (const box of boxes) {
      box.querySelector('.message').textContent = '';
      for (const control of controlsOf(box)) control.removeAttribute('aria-invalid');
    }
  }

  // A refusal names the box it is about ("Pages must be 1 to 9"): the
  // message goes beside that box, which is marked invalid.
  function showRefusal(message) {
    clearRefusal();
    problem.textContent = message;
    const matching = boxes.filter((b) => message.startsWith(b.dataset.box + ' '));
    const longest = Math.max(0, ...matching.map((b) => b.dataset.box.length));
    const refused = matching.filter((b) => b.dataset.box.length === longest);
    if (refused.length === 0) return;
    refused[0].querySelector('.message').textContent = message;
    for (const box of refused) {
      for (const control of controlsOf(box)) control.setAttribute('aria-invalid', 'true');
    }
  }

  function setUsable(usable) {
    good = usable;
    for (const link of [download, printPdf]) {
      if (usable) {
        link.removeAttribute('aria-disabled');
      } else {
        link.setAttribute('aria-disabled', 'true');
      }
    }
    printButton.disabled = !usable || queue.options.length === 0;
  }

  // The reproducing command, wrapped only between its options.
  function showCommand(text) {
    const words = text.split(/ (?=--)/);
    command.replaceChildren();
    words.forEach((word, i) => {
      if (i > 0) command.append(' ');
      const span = document.createElement('span');
      span.className = 'option';
      span.textContent = word;
      command.append(span);
    });
  }

  // Pages and answer key pages of the sheets in view.
  function paperOf(sheet) {
    const keys = sheet.pictures.filter((p) => p.answer_key).length;
    return {pages: sheet.pictures.length - keys, keys};
  }

  function plural(n, one, many) {
    return n + ' ' + (n === 1 ? one : many);
  }

  function showSheet(sheet) {
    shown = sheet;
    seedShown.textContent = String(sheet.seed);
    subject.textContent = sheet.subject;
    showCommand(sheet.command);
    download.href = sheet.pdf;
    printPdf.href = sheet.pdf;
    const figures = sheet.pictures.map((picture, index) => {
      const figure = document.createElement('figure');
      const image = document.createElement('img');
      image.src = picture.url;
      image.alt = picture.label;
      image.loading = index < 4 ? 'eager' : 'lazy';
      const caption = document.createElement('figcaption');
      caption.textContent = picture.label;
      caption.setAttribute('aria-hidden', 'true');
      figure.append(image, caption);
      return figure;
    });
    preview.replaceChildren(...figures);
    preview.setAttribute('aria-busy', 'false');
    const paper = paperOf(sheet);
    status.textContent = 'Preview: ' + plural(paper.pages, 'page', 'pages') + ' and ' +
        plural(paper.keys, 'answer key page', 'answer key pages') + ', seed ' + sheet.seed + '.';
  }

  // A choice the server does not take is taken off the page, should the
  // page and the server not agree on what it takes.
  function unknownChoice(message) {
    const match = /^unknown parameter '([a-z]+)'$/.exec(message);
    if (!match || !named.has(match[1])) return false;
    const box = boxOf(match[1]);
    if (!box.hasAttribute('data-optional')) return false;
    box.hidden = true;
    hideEmptyGroups();
    kept.delete(match[1]);
    return true;
  }

  // Asks the server for the sheets the controls name and shows them.
  async function update() {
    timer = 0;
    const asked = currentQuery();
    if (pending) pending.abort();
    pending = new AbortController();
    query = asked;
    history.replaceState(null, '', '/?' + asked);
    preview.setAttribute('aria-busy', 'true');
    try {
      const answer = await fetch('/sheet.json?' + asked, {signal: pending.signal});
      if (!answer.ok) {
        const message = (await answer.text()).trim();
        if (answer.status === 400 && unknownChoice(message)) {
          update();
          return;
        }
        showRefusal(message);
        status.textContent = '';
        shown = null;
        setUsable(false);
        preview.setAttribute('aria-busy', 'false');
        return;
      }
      const sheet = await answer.json();
      problem.textContent = '';
      clearRefusal();
      showSheet(sheet);
      setUsable(true);
    } catch (error) {
      if (error.name === 'AbortError') return;
      problem.textContent = 'The server does not answer: ' + error.message;
      setUsable(false);
    }
  }

  function changed(name) {
    kept.delete(name);
    for (const option of named.get(name).flatMap((c) => Array.from(c.options || []))) {
      if (option.hasAttribute('data-given') && !option.selected) option.remove();
    }
    showRules();
    if (timer) clearTimeout(timer);
    timer = setTimeout(update, name === 'title' || name === 'count' ? 300 : 60);
  }

  for (const [name, controls] of named) {
    for (const control of controls) {
      control.addEventListener(control.type === 'text' || control.type === 'number' ? 'input' : 'change',
          () => changed(name));
    }
  }

  // Enter never submits the form: the preview follows each change anyway.
  form.addEventListener('submit', (event) => event.preventDefault());
  form.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.target.tagName !== 'INPUT') return;
    event.preventDefault();
  });

  newProblems.addEventListener('click', () => {
    seed = freshSeed();
    update();
  });

  for (const link of [download, printPdf]) {
    link.addEventListener('click', (event) => {
      if (!good) event.preventDefault();
    });
  }

  async function send() {
    const to = queue.value;
    sending = true;
    status.textContent = 'Sending ' + plural(Number(shown?.count || 1), 'sheet', 'sheets') + ' to ' + to + '…';
    problem.textContent = '';
    try {
      const answer = await fetch('/print?' + query, {
        method: 'POST',
        headers: {'X-Tallora-Token': token, 'Content-Type': 'application/x-www-form-urlencoded'},
        body: 'queue=' + encodeURIComponent(to),
      });
      const text = (await answer.text()).trim();
      if (answer.ok) {
        status.textContent = text + '.';
      } else {
        status.textContent = '';
        problem.textContent = text;
      }
    } catch (error) {
      problem.textContent = 'The server does not answer: ' + error.message;
    }
    sending = false;
  }

  // More than one sheet is sent only once the teacher has seen how much
  // paper goes to which printer.
  printButton.addEventListener('click', () => {
    if (!good || sending || !queue.value || !shown) return;
    if (shown.count <= 1) {
      send();
      return;
    }
    const paper = paperOf(shown);
    confirmHeading.textContent = 'Print ' + shown.count + ' sheets?';
    confirmText.textContent = plural(shown.count, 'sheet', 'sheets') + ' go to printer ' + queue.value + ': ' +
        plural(paper.pages, 'page', 'pages') + ' of problems and ' +
        plural(paper.keys, 'answer key page', 'answer key pages') + ', ' +
        plural(paper.pages + paper.keys, 'page', 'pages') + ' in all.';
    confirmPrint.textContent = 'Print ' + shown.count + ' sheets';
    confirmDialog.returnValue = '';
    confirmDialog.showModal();
  });

  confirmDialog.addEventListener('close', () => {
    printButton.focus();
    if (confirmDialog.returnValue === 'print') send();
  });

  async function loadPrinters() {
    let offered = {queues: [], preferred: '', printing: false};
    try {
      const answer = await fetch('/printers.json');
      if (answer.ok) offered = await answer.json();
    } catch (error) {
      // No printers, then.
    }
    queue.replaceChildren(...offered.queues.map((name) => {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      option.selected = name === offered.preferred;
      return option;
    }));
    // What the server last heard of CUPS, when it is not answering.
    const cupsNote = document.getElementById('cups-note');
    cupsNote.textContent = offered.note || '';
    cupsNote.hidden = !offered.note;
    const any = offered.queues.length > 0;
    printArea.hidden = !any;
    printPdfArea.hidden = any;
    printButton.disabled = !good || !any;
  }

  // The URL is the recipe: its values fill the form, and a URL without a
  // seed gets one, so that every URL names one fixed sheet.
  fill(location.search.slice(1));
  if (seed === null) seed = freshSeed();
  showRules();
  loadPrinters();
  update();
})();
