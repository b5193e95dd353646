// The guests' page: search as you type, one tap to request, this table's
// requests and place in line. Everything a guest or the server sends is
// shown as text (textContent), never as markup.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const match = /^\/t\/([0-9a-fA-F]{32})$/.exec(location.pathname);
  const base = match ? "/t/" + match[1] : null;
  let searchTimer = 0;
  let searchAbort = null;
  let lastQuery = "";

  function say(text, isError) {
    const message = $("message");
    message.textContent = text || "";
    message.className = isError ? "error" : "";
  }

  function songText(artist, title) {
    return artist ? artist + " \u2013 " + title : title;
  }

  async function call(path, options) {
    const response = await fetch(path, Object.assign({ cache: "no-store", credentials: "omit" }, options || {}));
    let body = {};
    try { body = await response.json(); } catch (e) { body = {}; }
    if (!response.ok) throw new Error(body.error || ("The request failed (" + response.status + ")."));
    return body;
  }

  function typed() {
    return $("search").value.trim();
  }

  function sameSongs(list, songs) {
    if (list.children.length !== songs.length) return false;
    return songs.every((song, i) => {
      const button = list.children[i].firstElementChild;
      return button.dataset.song === String(song.id) &&
        button.querySelector(".text").textContent === songText(song.artist, song.title);
    });
  }

  // The list says which query it answers (data-query). The same songs again keep their
  // buttons: a guest's finger (or a pending tap) on one must still land on it.
  function showResults(query, songs, more) {
    const list = $("results");
    list.dataset.query = query;
    $("more").hidden = !more;
    if (sameSongs(list, songs)) return;
    list.replaceChildren();
    for (const song of songs) {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "song";
      button.dataset.song = song.id;
      const ask = document.createElement("span");
      ask.className = "ask";
      ask.textContent = "Request";
      const text = document.createElement("span");
      text.className = "text";
      text.textContent = songText(song.artist, song.title);
      button.append(ask, text);
      button.addEventListener("click", () => request(song, button));
      item.append(button);
      list.append(item);
    }
  }

  async function search() {
    const query = typed();
    if (query === lastQuery) return;
    lastQuery = query;
    if (searchAbort) searchAbort.abort();
    searchAbort = null;
    if (!query) { showResults("", [], false); return; }
    const asked = new AbortController();
    searchAbort = asked;
    try {
      const found = await call(base + "/search?q=" + encodeURIComponent(query), { signal: asked.signal });
      // Only the answer to the text in the box is shown: one that comes back after a newer
      // search started, or after the guest typed on, would replace the results being tapped.
      if (asked !== searchAbort) return;
      if (query !== typed()) {
        lastQuery = null;  // the box may come back to this text: it is asked again then
        return;
      }
      showResults(query, found.songs || [], !!found.more);
      if (!found.songs || !found.songs.length) say("No song matches \u201c" + query + "\u201d.", false);
      else say("", false);
    } catch (e) {
      if (e.name !== "AbortError" && asked === searchAbort) say(e.message, true);
    }
  }

  async function request(song, button) {
    button.disabled = true;
    try {
      await call(base + "/request", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ song: song.id, name: $("name").value.trim() })
      });
      say("Requested: " + songText(song.artist, song.title) + ". The host will see it.", false);
      refresh();
    } catch (e) {
      say(e.message, true);
    } finally {
      button.disabled = false;
    }
  }

  function showStatus(status) {
    $("heading").textContent = status.walkIn ? "Song requests \u00b7 " + status.table : "Table " + status.table;
    $("place").textContent = status.place == null ? "" :
      status.place === 1 ? "Your table sings next." : "Your table is number " + status.place + " in line.";
    const list = $("mine");
    const rows = (status.requests || []).map((r) =>
      ({ state: r.state, text: songText(r.artist, r.title) + (r.name ? " (" + r.name + ")" : "") }));
    // Polled every few seconds: rows that did not change stay the same elements.
    const same = list.children.length === rows.length && rows.every((row, i) =>
      list.children[i].dataset.state === row.state && list.children[i].lastChild.textContent === row.text);
    if (!same) {
      list.replaceChildren();
      for (const row of rows) {
        const item = document.createElement("li");
        item.dataset.state = row.state;
        const state = document.createElement("span");
        state.className = "state";
        state.textContent = row.state;
        const text = document.createElement("span");
        text.textContent = row.text;
        item.append(state, text);
        list.append(item);
      }
    }
    $("none").hidden = list.children.length > 0;
  }

  async function refresh() {
    try {
      showStatus(await call(base + "/requests"));
    } catch (e) {
      say(e.message, true);
    }
  }

  async function join(event) {
    event.preventDefault();
    const name = $("joinName").value.trim();
    if (!name) { say("Please give your name.", true); return; }
    try {
      const joined = await call("/walk-in", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: name })
      });
      if (/^\/t\/[0-9a-f]{32}$/.test(joined.link)) location.replace(joined.link);
    } catch (e) {
      say(e.message, true);
    }
  }

  if (!base) {
    $("join").hidden = false;
    $("joinForm").addEventListener("submit", join);
    return;
  }
  $("songs").hidden = false;
  $("search").addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(search, 150);
  });
  refresh();
  setInterval(() => { if (!document.hidden) refresh(); }, 3000);
  document.addEventListener("visibilitychange", () => { if (!document.hidden) refresh(); });
})();
