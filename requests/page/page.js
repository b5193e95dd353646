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

  function showResults(songs, more) {
    const list = $("results");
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
    $("more").hidden = !more;
  }

  async function search() {
    const query = $("search").value.trim();
    if (query === lastQuery) return;
    lastQuery = query;
    if (searchAbort) searchAbort.abort();
    if (!query) { showResults([], false); return; }
    searchAbort = new AbortController();
    try {
      const found = await call(base + "/search?q=" + encodeURIComponent(query), { signal: searchAbort.signal });
      showResults(found.songs || [], !!found.more);
      if (!found.songs || !found.songs.length) say("No song matches \u201c" + query + "\u201d.", false);
      else say("", false);
    } catch (e) {
      if (e.name !== "AbortError") say(e.message, true);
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
    list.replaceChildren();
    for (const r of status.requests || []) {
      const item = document.createElement("li");
      item.dataset.state = r.state;
      const state = document.createElement("span");
      state.className = "state";
      state.textContent = r.state;
      const text = document.createElement("span");
      text.textContent = songText(r.artist, r.title) + (r.name ? " (" + r.name + ")" : "");
      item.append(state, text);
      list.append(item);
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
