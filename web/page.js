// The page: pictures in, the converter's output shown and downloaded. The browser decodes each
// picture once (its own decoders, EXIF orientation applied); the module keeps it and renders it
// again for every change of a setting, as the command line would convert it with those options.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const lcdlight = [0xb5, 0xc0, 0xa8];  // the calculator's empty screen
  const lcddark = [0x1a, 0x20, 0x24];
  // The calculator's drawing: screen pixels to page pixels, the largest whole number that fits
  // the preview's column, at most this.
  const enlarged = 4;
  // The pictures kept at once, in pixels: four bytes each in the module's memory, which can grow
  // to 2 GB, with room left for the rest.
  const budget = 256 * 1024 * 1024;

  const controls = {
    model: $('model'), screen: $('screen'), method: $('method'), level: $('level'),
    contrast: $('contrast'), invert: $('invert'), enlarge: $('enlarge'), pad: $('pad'),
    name: $('name'),
  };

  let core = null;
  let tables = null;
  const pictures = [];  // {file, name, handle, settings}
  let selected = -1;
  let pending = false;
  let current = null;  // what the preview shows: {width, height, dark} of the selected picture

  function status(text) { $('status').textContent = text; }

  // The settings as the converter describes them: range, step, default, choices.
  function setting(name) { return tables.settings[name]; }
  function methodname(index) { return setting('dither').choices[index]; }

  function defaults() {
    return {
      fit: setting('fit').default, enlarge: setting('enlarge').default === 1,
      method: setting('dither').default, threshold: setting('threshold').default,
      brightness: setting('brightness').default, contrast: setting('contrast').default,
      invert: setting('invert').default === 1, pad: setting('pad').default === 1,
    };
  }
  let shared = null;  // the model and screen, the same for every picture (one group, one model)
  let template = null;  // the settings a new picture starts with: the last ones used

  // The core returns a C string; its bytes stay valid until the next call that makes one.
  function cstring(pointer) { return pointer ? core.UTF8ToString(pointer) : ''; }

  function withcstring(text, use) {
    const size = core.lengthBytesUTF8(text) + 1;
    const pointer = core._malloc(size);
    try {
      core.stringToUTF8(text, pointer, size);
      return use(pointer);
    } finally {
      core._free(pointer);
    }
  }

  function model() { return tables.models[shared.model]; }

  // ---- decoding ----

  // RGBA of the picture as the file stores it: orientation applied, colours untouched (no
  // colour management, as the command line treats every picture as sRGB).
  async function decode(file) {
    const started = performance.now();
    const bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'none',
    });
    performance.measure('vexorin:decode', {start: started});
    try {
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d', {willReadFrequently: true});
      context.drawImage(bitmap, 0, 0);
      const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
      return translucent(image.data) ? straight(bitmap) || image : image;
    } finally {
      bitmap.close();
    }
  }

  // Whether any pixel is partly transparent: a canvas keeps those premultiplied by their alpha,
  // and gives them back a level or more away from what the file holds.
  function translucent(rgba) {
    for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== 0 && rgba[i] !== 255) return true;
    return false;
  }

  // The picture's pixels as the file holds them, alpha not multiplied in: uploaded to a WebGL
  // texture as they are and read back. Null where WebGL cannot take the picture whole.
  function straight(bitmap) {
    const gl = new OffscreenCanvas(1, 1).getContext('webgl2');
    if (!gl || bitmap.width > gl.getParameter(gl.MAX_TEXTURE_SIZE) ||
        bitmap.height > gl.getParameter(gl.MAX_TEXTURE_SIZE)) return null;
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    const data = new Uint8ClampedArray(bitmap.width * bitmap.height * 4);
    gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, data);
    const lost = gl.getError() !== gl.NO_ERROR;
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return lost ? null : new ImageData(data, bitmap.width, bitmap.height);
  }

  // The browser's pixels into the module: the pending picture.
  function reserve(image) {
    const pointer = core._vx_reserve(image.width, image.height);
    if (!pointer) throw new Error(cstring(core._vx_error()));
    core.HEAPU8.set(image.data, pointer);
  }

  // A file of a format the module reads itself (BMP, PNM, a calculator picture) is decoded there,
  // by the command line's own decoders, into the pending picture; false for any other file.
  function decodeown(bytes) {
    const pointer = core._malloc(bytes.length);
    try {
      core.HEAPU8.set(bytes, pointer);
      const decoded = core._vx_decode(pointer, bytes.length);
      if (decoded === 0) throw new Error(cstring(core._vx_error()));
      return decoded === 1;
    } finally {
      core._free(pointer);
    }
  }

  // The DCT scale (1 to 8) the command line decodes the JPEG `bytes` at for the calculator's box
  // as set now; 0 for any other file. Its frame header comes after the segments of EXIF, XMP and
  // colour profiles, well within the first megabyte.
  function jpegscale(file) {
    const bytes = file.subarray(0, 1 << 20);
    const pointer = core._malloc(bytes.length);
    try {
      core.HEAPU8.set(bytes, pointer);
      return core._vx_jpegplan(pointer, bytes.length, shared.model, shared.full ? 1 : 0);
    } finally {
      core._free(pointer);
    }
  }

  // The browser's frame, of an 8-bit RGB format, copied into the module's memory as the pending
  // picture as it is held (a copy with no conversion), the module making it RGBA; false for a
  // frame of any other format.
  async function copyframe(frame) {
    if (!['RGBA', 'RGBX', 'BGRA', 'BGRX'].includes(frame.format)) return false;
    const [width, height] = [frame.codedWidth, frame.codedHeight];
    const pointer = core._vx_reserve(width, height);
    if (!pointer) throw new Error(cstring(core._vx_error()));
    const size = width * height * 4;
    await frame.copyTo(core.HEAPU8.subarray(pointer, pointer + size),
        {format: frame.format, layout: [{offset: 0, stride: width * 4}]});
    core._vx_fromframe(frame.format.startsWith('BGR') ? 1 : 0, frame.format.endsWith('X') ? 1 : 0);
    return true;
  }

  // A JPEG the command line scales down while decoding, decoded by the browser at the same
  // scale (ImageDecoder's desired size is a size of libjpeg's DCT scaling, so the browser's
  // libjpeg-turbo decodes at it) and turned by its EXIF orientation as drawImage() draws the
  // frame; null where the browser has no ImageDecoder or does not decode at the size asked.
  // `stream`: the file, which the decoder reads as it decodes.
  async function decodescaled(stream, scale, [width, height, side, , , orientation], room) {
    if (typeof ImageDecoder === 'undefined' || scale < 1 || scale > 7) return null;
    const started = performance.now();
    const decoder = new ImageDecoder({data: stream, type: 'image/jpeg', desiredWidth: width,
      desiredHeight: height, colorSpaceConversion: 'none'});
    try {
      const frame = (await decoder.decode()).image;
      performance.measure('vexorin:decode', {start: started});
      try {
        if (frame.codedWidth !== width || frame.codedHeight !== height) return null;
        if (width * height > room) return {width, height};
        // Not turned: copied straight into the module's memory.
        const copied = performance.now();
        if (orientation === 1 && await copyframe(frame)) {
          performance.measure('vexorin:handover', {start: copied});
          return {width, height, reserved: true};
        }
        const w = side ? height : width;
        const h = side ? width : height;
        const context = new OffscreenCanvas(w, h).getContext('2d', {willReadFrequently: true});
        context.drawImage(frame, 0, 0);
        return context.getImageData(0, 0, w, h);
      } finally {
        frame.close();
      }
    } finally {
      decoder.close();
    }
  }

  // A PNG through ImageDecoder, its frame copied straight into the module's memory, with no
  // canvas between; null where that cannot be had, or where the picture is partly transparent,
  // which the WebGL path reads as the file holds it. `stream`: the file, read as it decodes.
  async function decodepng(stream, room) {
    if (typeof ImageDecoder === 'undefined') return null;
    const started = performance.now();
    const decoder = new ImageDecoder({data: stream, type: 'image/png', colorSpaceConversion: 'none',
      preferAnimation: false});
    try {
      const frame = (await decoder.decode()).image;
      performance.measure('vexorin:decode', {start: started});
      try {
        const copied = performance.now();
        if (frame.codedWidth * frame.codedHeight > room || !await copyframe(frame)) return null;
        if (!frame.format.endsWith('X') && core._vx_translucent()) {
          core._vx_reserve(0, 0);
          return null;
        }
        performance.measure('vexorin:handover', {start: copied});
        return {width: frame.codedWidth, height: frame.codedHeight, reserved: true};
      } finally {
        frame.close();
      }
    } finally {
      decoder.close();
    }
  }

  // A file read from its start through one stream: its first `wanted` bytes (all of it where it
  // is shorter) with head(), or what head() has read and the rest as a stream with stream(), for
  // a decoder to read as it decodes. Each read of a file is a round trip to the browser's file
  // reader (a few milliseconds), so a JPEG's head is not read apart from the rest.
  function reading(file) {
    const reader = file.stream().getReader();
    const chunks = [];
    let length = 0;
    const joined = () => {
      if (chunks.length === 1) return chunks[0];
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const chunk of chunks) bytes.set(chunk, at), at += chunk.length;
      chunks.splice(0, chunks.length, bytes);
      return bytes;
    };
    const head = async (wanted) => {
      while (length < wanted) {
        const {done, value} = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
      }
      return joined();
    };
    return {
      head,
      stream: () => new ReadableStream({
        start(controller) { for (const chunk of chunks) controller.enqueue(chunk); },
        async pull(controller) {
          const {done, value} = await reader.read();
          if (done) controller.close();
          else controller.enqueue(value);
        },
        cancel: (reason) => reader.cancel(reason),
      }),
      close: () => reader.cancel(),
    };
  }

  const isjpeg = (bytes) => bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
  const ispng = (bytes) => [0x89, 0x50, 0x4e, 0x47].every((b, i) => bytes[i] === b);

  // The DCT scale of the JPEG being read as jpegscale() gives it, from its first 64 KB, where
  // its frame header nearly always is, else from its first megabyte; 0 for any other file.
  async function filescale(read) {
    let head = await read.head(1 << 16);
    if (!isjpeg(head)) return 0;
    const scale = jpegscale(head);
    if (scale || head.length < 1 << 16) return scale;
    head = await read.head(1 << 20);
    return jpegscale(head);
  }

  // The file as the pending picture, if it fits in `room` pixels; returns the DCT scale it was
  // decoded at when it is a JPEG (8: whole), else 0. A JPEG's head gives the scale, and its
  // decoder reads the rest of the file as it decodes, as a PNG's does; other files are read
  // whole.
  async function pend(file, room) {
    const full = 'not loaded, the pictures already here fill the page\'s memory (remove some)';
    const read = reading(file);
    try {
      return await pendread(file, read, room, full);
    } finally {
      read.close().catch(() => {});
    }
  }

  async function pendread(file, read, room, full) {
    const head = await read.head(4);
    const jpeg = isjpeg(head);
    const png = ispng(head);
    const bytes = jpeg || png ? null : new Uint8Array(await file.arrayBuffer());
    if (bytes && decodeown(bytes)) {
      if (core._vx_pendingwidth() * core._vx_pendingheight() <= room) return 0;
      core._vx_reserve(0, 0);  // lets the pending picture go
      throw new Error(full);
    }
    const scale = jpeg ? await filescale(read) : 0;
    const plan = [core._vx_planwidth(), core._vx_planheight(), core._vx_planside(),
      core._vx_planfullwidth(), core._vx_planfullheight(), core._vx_planorientation()];
    let image;
    try {
      if (jpeg) image = await decodescaled(read.stream(), scale, plan, room).catch(() => null);
      if (png) image = await decodepng(read.stream(), room).catch(() => null);
      if (!image) image = await decode(file);
    } catch {
      throw new Error('not a picture this browser can read');
    }
    if (image.width * image.height > room) throw new Error(full);
    if (!image.reserved) reserve(image);
    const scaled = plan[2] ? image.width === plan[1] : image.width === plan[0];
    if (scale >= 1 && scale <= 7 && scaled) core._vx_scaled(plan[3], plan[4], scale);
    return scale >= 1 && scale <= 7 && !scaled ? 8 : scale;
  }

  // After a change of calculator or screen, each JPEG whose box asks for another DCT scale is
  // decoded again at it, as the command line would decode it for that box; a download waits
  // for that.
  let rescaling = Promise.resolve();
  async function rescale() {
    for (const picture of [...pictures]) {
      if (!picture.scale) continue;
      const read = reading(picture.file);
      const scale = await filescale(read).finally(() => read.close().catch(() => {}));
      if (scale === picture.scale || !pictures.includes(picture)) continue;
      picture.scale = await pend(picture.file, Infinity);
      const handle = core._vx_open();
      core._vx_close(picture.handle);
      picture.handle = handle;
    }
  }

  // `chosen`: when the user chose them, for the time to the first preview.
  async function add(files, chosen) {
    const failures = [];
    let first = -1;
    for (const file of files) {
      const started = performance.now();
      try {
        const scale = await pend(file, budget - pictures.reduce((sum, p) => sum + p.pixels, 0));
        const pixels = core._vx_pendingwidth() * core._vx_pendingheight();
        const handle = core._vx_open();
        performance.measure('vexorin:open', {start: started});
        pictures.push({file, handle, name: '', pixels, scale, settings: {...template}});
        if (first < 0) first = pictures.length - 1;
      } catch (error) {
        failures.push(`${file.name}: ${error.message}`);
      }
    }
    status([...namerun(), ...failures].join('\n'));
    list();
    if (first >= 0) {
      select(first);
      requestAnimationFrame(() => performance.measure('vexorin:first-preview', {start: chosen}));
    }
  }

  // ---- the list of pictures ----

  // The list is a run, named as the command line names the same files given in the same order:
  // pictures whose file names give one name are numbered. A picture renamed by hand keeps its
  // name. Returns the lines saying which were numbered.
  function namerun() {
    const named = pictures.filter((picture) => !picture.renamed);
    if (named.length === 0) return [];
    const files = named.map((picture) => picture.file.name).join('/');
    const names = withcstring(files, (p) => cstring(core._vx_varnames(p))).split('/');
    named.forEach((picture, i) => { picture.name = names[i]; });
    const notes = cstring(core._vx_namenotes());
    return notes ? notes.split('\n') : [];
  }

  // The list is built anew when pictures come or go, and only relabelled otherwise, so that
  // the button a keyboard user pressed keeps the focus.
  function list() {
    $('list').replaceChildren(...pictures.map((picture) => {
      const li = document.createElement('li');
      const choose = document.createElement('button');
      choose.type = 'button';
      choose.addEventListener('click', () => {
        status('');
        select(pictures.indexOf(picture));
      });
      const thumb = document.createElement('canvas');
      thumb.className = 'thumb';
      thumb.width = 0;
      thumb.height = 0;
      thumb.setAttribute('aria-hidden', 'true');
      const label = document.createElement('span');
      choose.append(thumb, label);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'remove';
      remove.textContent = '×';
      remove.setAttribute('aria-label', `Remove ${picture.file.name}`);
      remove.addEventListener('click', () => {
        status('');
        drop(pictures.indexOf(picture));
      });
      li.append(choose, remove);
      return li;
    }));
    relabel();
  }

  // The file a picture makes, named as the command line names it from the picture's file name.
  function filename(picture) {
    return withcstring(picture.file.name, (p) => cstring(core._vx_filename(p, shared.model)));
  }

  function relabel() {
    [...$('list').children].forEach((li, index) => {
      const picture = pictures[index];
      const choose = li.firstChild;
      const variable = picture.name ? `variable ${picture.name}` : 'no variable name';
      choose.lastChild.textContent = `${picture.file.name} → ${filename(picture)} (${variable})`;
      choose.setAttribute('aria-pressed', index === selected ? 'true' : 'false');
    });
    // The colour models keep no group files.
    $('download-group').disabled = pictures.length === 0 || !model().group;
    $('download-files').disabled = pictures.length === 0;
    thumbnails();
  }

  // ---- thumbnails ----

  // Each picture in the list as its render shows it, made again when a setting that shapes it
  // changes: the selected one with every redraw, the others in long idle periods.
  function thumbof(picture) {
    const li = $('list').children[pictures.indexOf(picture)];
    return li ? li.firstChild.firstChild : null;
  }

  function thumbnail(picture, bits) {
    const canvas = thumbof(picture);
    if (!canvas) return;
    resize(canvas, bits.width, bits.height);
    paint(canvas, bits.width, bits.height, bits.dark, bits.rgba);
    canvas.dataset.shows = renderkey(picture, picture.settings);
  }

  let thumbing = null;
  function thumbnails() {
    if (thumbing !== null) return;
    const step = (deadline) => {
      thumbing = null;
      // The selected picture's thumbnail waits for the coming redraw, which makes it.
      const stale = pictures.find((p) => !(pending && p === pictures[selected]) &&
          thumbof(p)?.dataset.shows !== renderkey(p, p.settings));
      if (!stale) return;
      if (deadline.timeRemaining() >= 40 || deadline.didTimeout) {
        try {
          thumbnail(stale, preview(stale));
        } catch {
          thumbof(stale).dataset.shows = renderkey(stale, stale.settings);
        }
      }
      thumbing = requestIdleCallback(step, {timeout: 2000});
    };
    thumbing = requestIdleCallback(step, {timeout: 2000});
  }

  function drop(index) {
    core._vx_close(pictures[index].handle);
    pictures.splice(index, 1);
    status(namerun().join('\n'));
    list();
    if (selected >= pictures.length) selected = pictures.length - 1;
    if (selected >= 0) {
      select(selected);
      $('list').children[selected].firstChild.focus();
    } else {
      current = null;
      show();
      $('files').focus();
    }
  }

  function select(index) {
    selected = index;
    load(pictures[index].settings);
    relabel();
    redraw();
  }

  // ---- settings ----

  function levelrange(settings) {
    const threshold = methodname(settings.method) === 'threshold';
    const range = setting(threshold ? 'threshold' : 'brightness');
    $('level-label').textContent = threshold ? 'Threshold' : 'Brightness';
    controls.level.min = range.low;
    controls.level.max = range.high;
    controls.level.value = threshold ? settings.threshold : settings.brightness;
    $('level-value').textContent = controls.level.value;
  }

  // The controls show these settings.
  function load(settings) {
    controls.model.value = shared.model;
    controls.screen.value = shared.full ? 'full' : 'graph';
    controls.method.value = settings.method;
    document.querySelector(`input[name=fit][value="${settings.fit}"]`).checked = true;
    controls.enlarge.checked = settings.enlarge;
    controls.pad.checked = settings.pad;
    controls.contrast.value = settings.contrast;
    $('contrast-value').textContent = settings.contrast;
    controls.invert.checked = settings.invert;
    levelrange(settings);
    controls.name.value = selected >= 0 ? pictures[selected].name : '';
    controls.name.setCustomValidity('');
    $('name-error').textContent = '';
  }

  // The settings the controls show.
  function read() {
    shared.model = Number(controls.model.value);
    shared.full = controls.screen.value === 'full';
    const settings = selected >= 0 ? pictures[selected].settings : template;
    const method = Number(controls.method.value);
    if (method === settings.method) {
      if (methodname(method) === 'threshold') settings.threshold = Number(controls.level.value);
      else settings.brightness = Number(controls.level.value);
    }
    settings.method = method;
    settings.fit = Number(document.querySelector('input[name=fit]:checked').value);
    settings.enlarge = controls.enlarge.checked;
    settings.pad = controls.pad.checked;
    settings.contrast = Number(controls.contrast.value);
    settings.invert = controls.invert.checked;
    levelrange(settings);
    $('contrast-value').textContent = settings.contrast;
    template = {...settings};
  }

  async function changed() {
    status('');
    const box = [shared.model, shared.full].join();
    read();
    if ([shared.model, shared.full].join() !== box) await (rescaling = rescaling.then(rescale));
    namecheck();
    relabel();
    redraw();
  }

  // ---- rendering ----

  // The picture rendered with its settings (those given instead, for a look ahead), by the
  // module, which is left holding these bits for a file to be made of them.
  function render(picture, settings = picture.settings) {
    const s = settings;
    const pointer = core._vx_render(picture.handle, shared.model, shared.full ? 1 : 0, s.fit,
                                    s.enlarge ? 1 : 0, s.method, s.threshold, s.brightness,
                                    s.contrast, setting('gamma').default,
                                    setting('levels').default, s.invert ? 1 : 0, s.pad ? 1 : 0);
    if (!pointer) throw new Error(cstring(core._vx_error()));
    const width = core._vx_width();
    const height = core._vx_height();
    const dark = core.HEAPU8.slice(pointer, pointer + width * height);
    // A colour calculator's render as it shows it.
    const colour = core._vx_rgba();
    const rgba = colour ? core.HEAPU8.slice(colour, colour + width * height * 4) : null;
    return {width, height, dark, rgba};
  }

  // Renders kept for the preview, by picture and every setting that shapes the bits, so that
  // going back to a fit or a calculator just seen, or to one rendered ahead, costs nothing.
  const rendered = new Map();
  const keptrenders = 48;
  function renderkey(picture, s) {
    return [picture.handle, shared.model, shared.full, s.fit, s.enlarge, s.method, s.threshold,
      s.brightness, s.contrast, s.invert, s.pad].join(' ');
  }

  function preview(picture, settings = picture.settings) {
    const key = renderkey(picture, settings);
    let bits = rendered.get(key);
    if (bits) {
      rendered.delete(key);  // the latest used goes last
    } else {
      bits = render(picture, settings);
      if (rendered.size >= keptrenders) rendered.delete(rendered.keys().next().value);
    }
    rendered.set(key, bits);
    return bits;
  }

  // While the page is idle, the other fit modes of the picture as it is set now, each a render
  // that can take more than a frame with the default method; only in a long idle period, so that
  // it never holds up a change the user makes.
  let ahead = null;
  function renderahead() {
    if (ahead !== null) cancelIdleCallback(ahead);
    const picture = pictures[selected];
    const modes = [0, 1, 2].filter((mode) => mode !== picture.settings.fit);
    const step = (deadline) => {
      ahead = null;
      if (!pictures.includes(picture) || !modes.length) return;
      if (deadline.timeRemaining() >= 40) preview(picture, {...picture.settings, fit: modes.shift()});
      ahead = requestIdleCallback(step);
    };
    ahead = requestIdleCallback(step);
  }

  // Redraws once per frame however many changes come in it.
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      if (selected < 0) return;
      const started = performance.now();
      const picture = pictures[selected];
      const s = picture.settings;
      // The fit apart, to be measured.
      if (!rendered.has(renderkey(picture, s))) {
        core._vx_prepare(picture.handle, shared.model, shared.full ? 1 : 0, s.fit, s.enlarge ? 1 : 0);
        performance.measure('vexorin:fit', {start: started});
      }
      current = preview(picture);
      performance.measure('vexorin:render', {start: started});
      show();
      thumbnail(picture, current);
      performance.measure('vexorin:redraw', {start: started});
      warm();
      renderahead();
    });
  }

  // Once a picture is shown, the fits a user may switch to next (the other modes, the other
  // calculators' screens) are made in idle time, one at a time, so that those changes redraw
  // at once too. Each is one pass over the whole picture.
  let warming = null;
  let warmed = '';
  function warm() {
    const picture = pictures[selected];
    const key = `${picture.handle} ${picture.settings.enlarge}`;
    if (key === warmed) return;
    warmed = key;
    if (warming !== null) cancelIdleCallback(warming);
    const enlarge = picture.settings.enlarge ? 1 : 0;
    const queue = [];
    for (const full of [shared.full ? 1 : 0, shared.full ? 0 : 1]) {
      for (let m = 0; m < tables.models.length; ++m) {
        for (const mode of [0, 1, 2]) queue.push([(shared.model + m) % tables.models.length, full, mode]);
      }
    }
    const step = () => {
      const next = queue.shift();
      warming = null;
      if (!next || !pictures.includes(picture)) return;
      core._vx_prepare(picture.handle, next[0], next[1], next[2], enlarge);
      warming = requestIdleCallback(step);
    };
    warming = requestIdleCallback(step);
  }

  // Pixels as the canvas stores them (RGBA bytes in memory order), one 32-bit word each.
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const word = ([r, g, b]) => (little ? (255 << 24 | b << 16 | g << 8 | r) : (r << 24 | g << 16 | b << 8 | 255)) >>> 0;
  const light = word(lcdlight);
  const dark = word(lcddark);
  const white = word([255, 255, 255]);

  // The bits drawn at the top left corner of a canvas of their own size or larger, the rest left
  // light: a picture is recalled at the screen's top left corner.
  function paint(canvas, width, height, bits, rgba = null) {
    const image = new ImageData(canvas.width, canvas.height);
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(rgba ? white : light);
    if (rgba) {
      // Colour: what the calculator shows, its white screen where a Pic is transparent.
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const i = (y * width + x) * 4;
          if (rgba[i + 3]) pixels[y * canvas.width + x] = word([rgba[i], rgba[i + 1], rgba[i + 2]]);
        }
      }
    } else if (bits) {
      for (let y = 0; y < height; ++y) {
        const row = y * canvas.width;
        for (let x = 0; x < width; ++x) if (bits[y * width + x]) pixels[row + x] = dark;
      }
    }
    canvas.getContext('2d', {willReadFrequently: true}).putImageData(image, 0, 0);
  }

  function resize(canvas, width, height) {
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  function show() {
    const m = model();
    const screen = $('screenview');
    resize(screen, m.lcd[0], m.lcd[1]);
    const room = $('preview-title').parentElement.clientWidth - 48;  // less the bezel
    const scale = Math.max(1, Math.min(enlarged, Math.floor(room / m.lcd[0])));
    screen.style.width = `${m.lcd[0] * scale}px`;
    screen.style.height = `${m.lcd[1] * scale}px`;
    const actual = $('actual');
    if (!current) {
      paint(screen, 0, 0, null);
      $('caption').textContent = 'No picture yet';
      resize(actual, 0, 0);
      $('download').disabled = true;
      $('download').textContent = 'Download';
      $('name-error').textContent = '';
      return;
    }
    paint(screen, current.width, current.height, current.dark, current.rgba);
    resize(actual, current.width, current.height);
    paint(actual, current.width, current.height, current.dark, current.rgba);
    const picture = pictures[selected];
    const size = `${current.width} × ${current.height}`;
    $('caption').textContent = picture.name ?
      `${m.name}: ${filename(picture)}, variable ${picture.name}, ${size}` :
      `${m.name}: ${size}, no variable name`;
    $('download').disabled = !picture.name;
    $('download').textContent = picture.name ? `Download ${filename(picture)}` : 'Download';
  }

  // ---- files ----

  function save(bytes, filename) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = filename;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The file's bytes for the picture as last rendered.
  function filebytes(picture) {
    render(picture);
    const pointer = withcstring(picture.name, (p) => core._vx_file(shared.model, p));
    if (!pointer) throw new Error(cstring(core._vx_error()));
    return core.HEAPU8.slice(pointer, pointer + core._vx_size());
  }

  async function download() {
    await rescaling;
    const picture = pictures[selected];
    try {
      const name = filename(picture);
      save(filebytes(picture), name);
      status(`${name} made`);
    } catch (error) {
      status(error.message);
    }
  }

  // Every picture as its own file, the files named as the command line names them, in one zip.
  // Two pictures that would make the same file are refused with both names, as the command line
  // refuses them.
  async function downloadfiles() {
    await rescaling;
    try {
      const seen = new Map();
      const entries = [];
      for (const picture of pictures) {
        if (!picture.name) throw new Error(`${picture.file.name} has no variable name`);
        const name = filename(picture);
        const other = seen.get(name);
        if (other) throw new Error(`${other.file.name} and ${picture.file.name} would both be ${name}`);
        seen.set(name, picture);
        entries.push({name, bytes: filebytes(picture)});
      }
      save(zip(entries), 'pictures.zip');
      status(`pictures.zip made with ${entries.length} files`);
    } catch (error) {
      status(error.message);
    }
    if (selected >= 0) redraw();
  }

  // ---- zip ----

  // CRC-32 (the zip and PNG polynomial, reflected), by a table of the 256 byte values.
  const crctable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crctable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A zip of stored (uncompressed) entries: a calculator picture is a few KB that would hardly
  // shrink. Each entry's local header and bytes, then the central directory and its end record;
  // names in UTF-8 (flag bit 11), the time of making in DOS form.
  function zip(entries) {
    const encoder = new TextEncoder();
    const now = new Date();
    const time = now.getHours() << 11 | now.getMinutes() << 5 | now.getSeconds() >> 1;
    const date = Math.max(0, now.getFullYear() - 1980) << 9 | (now.getMonth() + 1) << 5 | now.getDate();
    const parts = [];
    const central = [];
    let offset = 0;
    const header = (size, fill) => {
      const bytes = new Uint8Array(size);
      fill(new DataView(bytes.buffer));
      return bytes;
    };
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32(entry.bytes);
      const size = entry.bytes.length;
      const common = (v, at) => {
        v.setUint16(at, 20, true);  // version needed: 2.0
        v.setUint16(at + 2, 0x0800, true);  // UTF-8 names
        v.setUint16(at + 4, 0, true);  // stored
        v.setUint16(at + 6, time, true);
        v.setUint16(at + 8, date, true);
        v.setUint32(at + 10, crc, true);
        v.setUint32(at + 14, size, true);
        v.setUint32(at + 18, size, true);
        v.setUint16(at + 22, name.length, true);
      };
      parts.push(header(30, (v) => {
        v.setUint32(0, 0x04034b50, true);
        common(v, 4);
      }), name, entry.bytes);
      central.push(header(46, (v) => {
        v.setUint32(0, 0x02014b50, true);
        v.setUint16(4, 20, true);  // made by: 2.0
        common(v, 6);
        v.setUint32(42, offset, true);
      }), name);
      offset += 30 + name.length + size;
    }
    const directory = central.reduce((sum, part) => sum + part.length, 0);
    const end = header(22, (v) => {
      v.setUint32(0, 0x06054b50, true);
      v.setUint16(8, entries.length, true);
      v.setUint16(10, entries.length, true);
      v.setUint32(12, directory, true);
      v.setUint32(16, offset, true);
    });
    return new Blob([...parts, ...central, end]);
  }

  // A group holds each name once, as the calculator's folder does.
  function groupnames() {
    const seen = new Map();
    for (const picture of pictures) {
      if (!picture.name) throw new Error(`${picture.file.name} has no variable name`);
      const other = seen.get(picture.name);
      if (other) {
        throw new Error(`${other.file.name} and ${picture.file.name} are both named ${picture.name}`);
      }
      seen.set(picture.name, picture);
    }
  }

  async function downloadgroup() {
    await rescaling;
    try {
      groupnames();
      core._vx_groupbegin(shared.model);
      for (const picture of pictures) {
        render(picture);
        if (!withcstring(picture.name, (p) => core._vx_groupadd(p)))
          throw new Error(cstring(core._vx_error()));
      }
      const pointer = core._vx_groupend();
      if (!pointer) throw new Error(cstring(core._vx_error()));
      save(core.HEAPU8.slice(pointer, pointer + core._vx_size()), 'pictures' + model().group);
      status(`pictures${model().group} made with ${pictures.length} pictures`);
    } catch (error) {
      status(error.message);
    }
    if (selected >= 0) redraw();
  }

  // A name the calculator cannot take leaves the picture without one (nothing to download) and
  // the field marked; the calculator's folding to lower case is no fault.
  function rename() {
    if (selected < 0) return;
    status('');
    const picture = pictures[selected];
    picture.name = withcstring(controls.name.value, (p) => cstring(core._vx_checkname(p)));
    picture.renamed = true;
    namecheck();
    relabel();
    show();
  }

  // What is wrong with the name in the field, said beside it; nothing when it is a name.
  function namecheck() {
    const problem = selected < 0 ? '' :
      withcstring(controls.name.value, (p) => cstring(core._vx_nameproblem(p)));
    controls.name.setCustomValidity(problem);
    $('name-error').textContent = problem;
  }

  // ---- start ----

  function options(select, entries) {
    select.replaceChildren(...entries.map(([value, text]) => new Option(text, value)));
  }

  function wire() {
    for (const control of [controls.model, controls.screen, controls.method, controls.enlarge,
      controls.pad, controls.invert]) control.addEventListener('change', changed);
    for (const control of [controls.level, controls.contrast])
      control.addEventListener('input', changed);
    for (const radio of document.querySelectorAll('input[name=fit]'))
      radio.addEventListener('change', changed);
    controls.name.addEventListener('input', rename);
    $('settings').addEventListener('submit', (event) => event.preventDefault());
    $('reset').addEventListener('click', () => {
      status('');
      template = defaults();
      if (selected >= 0) pictures[selected].settings = {...template};
      load(template);
      redraw();
    });
    $('files').addEventListener('change', (event) => {
      add([...event.target.files], performance.now());
      event.target.value = '';
    });
    const zone = $('drop');
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      add([...event.dataTransfer.files], performance.now());
    });
    window.addEventListener('resize', show);
    $('download').addEventListener('click', download);
    $('download-group').addEventListener('click', downloadgroup);
    $('download-files').addEventListener('click', downloadfiles);
  }

  // A made-up picture of the size a photo fits to on the first calculator, rendered with the
  // defaults and let go. The browser compiles the module's code at first to a quick first form
  // and only code that has run much to its fast one, in the background; renders at start bring
  // the fit and the default's search to it, or the first picture chosen would be rendered at
  // about half speed. Two renders, each drawn: the second runs where the first's code is ready.
  function warmup() {
    const [width, height] = [272, 204];
    const pointer = core._vx_reserve(width, height);
    if (!pointer) return;
    const heap = core.HEAPU8;
    let noise = 1;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        noise = (noise * 1103515245 + 12345) >>> 0;
        const i = pointer + (y * width + x) * 4;
        heap[i] = (x + (noise >>> 27)) & 255;
        heap[i + 1] = y;
        heap[i + 2] = (x + y) & 255;
        heap[i + 3] = 255;
      }
    }
    const handle = core._vx_open();
    for (let i = 0; i < 2; ++i) {
      const bits = render({handle}, template);
      paint(new OffscreenCanvas(bits.width, bits.height), bits.width, bits.height, bits.dark);
    }
    core._vx_close(handle);
  }

  async function start() {
    core = await createvexorin();
    tables = JSON.parse(cstring(core._vx_tables()));
    options(controls.model, tables.models.map((m, i) => [i, m.name]));
    options(controls.method, setting('dither').choices.map((name, i) => [i, name]));
    controls.contrast.min = setting('contrast').low;
    controls.contrast.max = setting('contrast').high;
    shared = {model: 0, full: false};
    template = defaults();
    load(template);
    wire();
    show();
    const warming = performance.now();
    warmup();
    performance.measure('vexorin:warmup', {start: warming});
    performance.measure('vexorin:start');
    document.body.dataset.ready = 'true';
  }

  start().catch((error) => status(`The converter did not start: ${error.message}`));
})();
