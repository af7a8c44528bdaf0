// The worksheet page: the options as the terminal form takes them, a
// preview that follows every change, and the URL that names the sheet.
'use strict';

(() => {
  const token = document.querySelector('meta[name="tallora-print-token"]').content;
  const fields = Array.from(document.querySelectorAll('input.value'));
  const count = document.getElementById('count');
  const newProblems = document.getElementById('new-problems');
  const download = document.getElementById('download');
  const queue = document.getElementById('queue');
  const printButton = document.getElementById('print');
  const printArea = document.getElementById('print-area');
  const noPrinter = document.getElementById('no-printer');
  const preview = document.getElementById('preview');
  const status = document.getElementById('status');
  const problem = document.getElementById('problem');
  const seedShown = document.getElementById('seed');
  const subject = document.getElementById('subject');
  const command = document.getElementById('command');
  const entries = fields.concat([count]);

  let seed = null;
  let title = '';
  let query = '';
  let good = false;
  let pending = null;
  let timer = 0;

  // A seed of the whole 32-bit range, as `tallora print` picks one.
  function freshSeed() {
    const value = new Uint32Array(1);
    crypto.getRandomValues(value);
    return String(value[0]);
  }

  // The value a field stores for a typed character, as the form and the
  // command line take it (an alias such as "x" for "*", a folded case), or
  // null when the field refuses it.
  function stored(input, typed) {
    const aliases = input.dataset.aliases;
    for (let i = 0; i + 1 < aliases.length; i += 2) {
      if (aliases[i] === typed) return aliases[i + 1];
    }
    let c = typed;
    if (input.dataset.folds === 'y' && c >= 'a' && c <= 'z') c = c.toUpperCase();
    return c.length === 1 && input.dataset.accepted.includes(c) ? c : null;
  }

  function messageOf(input) {
    return document.getElementById('message-' + input.id.replace('field-', ''));
  }

  function clearMessages() {
    for (const input of entries) messageOf(input).textContent = '';
  }

  // The query the fields make: the command line's names, fields that share
  // a name joined by commas ("digits=3,2").
  function currentQuery() {
    const parts = [];
    const seen = new Map();
    for (const input of fields) {
      if (!seen.has(input.name)) seen.set(input.name, []);
      seen.get(input.name).push(input.value);
    }
    for (const [name, values] of seen) parts.push(name + '=' + encodeURIComponent(values.join(',')));
    parts.push('seed=' + encodeURIComponent(seed));
    parts.push('count=' + encodeURIComponent(count.value.trim()));
    // The page has no box for a title; one the URL gives is kept.
    if (title) parts.push('title=' + encodeURIComponent(title));
    return parts.join('&');
  }

  // Puts a query's values in the fields; a value a field would refuse is
  // shown as it is, and the server's message says what is wrong with it.
  function fill(text) {
    const params = new URLSearchParams(text);
    const parts = new Map();
    for (const input of fields) {
      if (!params.has(input.name)) continue;
      if (!parts.has(input.name)) parts.set(input.name, params.get(input.name).split(','));
      const value = parts.get(input.name)[Number(input.dataset.part)];
      if (value === undefined) continue;
      input.value = stored(input, value) || value;
    }
    if (params.has('count')) count.value = params.get('count');
    if (params.has('seed')) seed = params.get('seed');
    if (params.has('title')) title = params.get('title');
  }

  function setUsable(usable) {
    good = usable;
    if (usable) {
      download.removeAttribute('aria-disabled');
    } else {
      download.setAttribute('aria-disabled', 'true');
    }
    printButton.disabled = !usable || queue.options.length === 0;
  }

  function showSheet(sheet) {
    seedShown.textContent = String(sheet.seed);
    subject.textContent = sheet.subject;
    command.textContent = sheet.command;
    download.href = sheet.pdf;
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
    const keys = sheet.pictures.filter((p) => p.answer_key).length;
    const pages = sheet.pictures.length - keys;
    status.textContent = 'Preview: ' + pages + (pages === 1 ? ' page' : ' pages') + ' and ' +
        keys + (keys === 1 ? ' answer key page' : ' answer key pages') + ', seed ' + sheet.seed + '.';
  }

  // Asks the server for the sheet the fields name and shows it.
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
        problem.textContent = (await answer.text()).trim();
        status.textContent = '';
        setUsable(false);
        preview.setAttribute('aria-busy', 'false');
        return;
      }
      const sheet = await answer.json();
      problem.textContent = '';
      showSheet(sheet);
      setUsable(true);
    } catch (error) {
      if (error.name === 'AbortError') return;
      problem.textContent = 'The server does not answer: ' + error.message;
      setUsable(false);
    }
  }

  function changed() {
    if (timer) clearTimeout(timer);
    timer = setTimeout(update, 120);
  }

  function next(input, step) {
    const at = entries.indexOf(input);
    const to = entries[at + step];
    if (to) to.focus();
  }

  // A refusal's message stays until the next key, as on the form.
  document.addEventListener('keydown', clearMessages, true);

  for (const input of fields) {
    input.addEventListener('focus', () => input.select());
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        next(input, event.shiftKey ? -1 : 1);
      }
    });
    // Typing replaces the value, as on the form; a box is never empty.
    input.addEventListener('beforeinput', (event) => {
      if (event.inputType === 'insertCompositionText') return;
      event.preventDefault();
      if (!event.data) return;
      const typed = Array.from(event.data).pop();
      const value = stored(input, typed);
      if (value === null) {
        messageOf(input).textContent = input.dataset.refusal;
        return;
      }
      if (input.value !== value) {
        input.value = value;
        changed();
      }
      input.select();
    });
    // Keyboards that compose text (some phones) change the value first.
    let before = input.value;
    input.addEventListener('focus', () => { before = input.value; });
    input.addEventListener('input', () => {
      const typed = Array.from(input.value).pop() || '';
      const value = stored(input, typed);
      if (value === null) {
        input.value = before;
        if (typed) messageOf(input).textContent = input.dataset.refusal;
        return;
      }
      input.value = value;
      before = value;
      changed();
    });
  }

  count.addEventListener('input', () => {
    clearMessages();
    changed();
  });
  count.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') event.preventDefault();
  });

  newProblems.addEventListener('click', () => {
    seed = freshSeed();
    update();
  });

  download.addEventListener('click', (event) => {
    if (!good) event.preventDefault();
  });

  printButton.addEventListener('click', async () => {
    if (!good || !queue.value) return;
    printButton.disabled = true;
    status.textContent = 'Sending the sheet to ' + queue.value + '…';
    problem.textContent = '';
    try {
      const answer = await fetch('/print?' + query, {
        method: 'POST',
        headers: {'X-Tallora-Token': token, 'Content-Type': 'application/x-www-form-urlencoded'},
        body: 'queue=' + encodeURIComponent(queue.value),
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
    printButton.disabled = !good;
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
    const any = offered.queues.length > 0;
    printArea.hidden = !any;
    noPrinter.hidden = any;
    printButton.disabled = !good || !any;
  }

  // The URL is the recipe: its values fill the form, and a URL without a
  // seed gets one, so that every URL names one fixed sheet.
  fill(location.search.slice(1));
  if (seed === null) seed = freshSeed();
  loadPrinters();
  update();
})();
