import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { CatModel } from '../../pages/assets/catModel.js';
import {
  SettingsKeys,
  SettingsStorageKey,
  defaultSettings,
  loadSettings,
  readSettingsRecord,
  saveSettings,
} from '../../pages/assets/settingsRecord.js';
import { DefaultSecondLook, KeyboardStyleTable, defaultPhotoStyle } from '../../pages/assets/tables.js';

/** Storage that can be told to refuse writes, as a full disk or quota would. */
function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    refuse: false,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem(k, v) {
      if (this.refuse) throw new Error('QuotaExceededError');
      items.set(k, String(v));
    },
    items,
  };
}

/** A stage start on a given day: model, date, then the stored record. */
function start(storage, date = new Date(2026, 2, 7)) {
  const model = new CatModel({ now: () => 0, date: () => date, random: () => 0.5, storage });
  const win = { windowSize: { w: 460, h: 360 }, rememberedPos: null };
  model.initDate();
  loadSettings(model, win, storage);
  return { model, win };
}

const stored = (storage) => JSON.parse(storage.getItem(SettingsStorageKey));

/** A stand-in for a photo as the settings window stores one. */
const jpeg = (tag) => `data:image/jpeg;base64,${tag}`;

describe('settings record', () => {
  test('defaults cover every key in the written order and are fresh per call', () => {
    const a = defaultSettings();
    assert.deepEqual(Object.keys(a), SettingsKeys);
    assert.equal(SettingsKeys.length, 46);
    assert.equal(SettingsKeys.at(-1), 'displayMonitor');
    a.photoStyle.photos.push('x');
    a.secondLook.sauce = 'white';
    assert.deepEqual(defaultSettings().photoStyle, defaultPhotoStyle());
    assert.equal(defaultSettings().secondLook.sauce, 'orange');
  });

  test('first start stores its own date, and later starts keep it', () => {
    const storage = memoryStorage();
    const first = start(storage, new Date(2026, 2, 7));
    assert.equal(first.model.anniversary, '2026-3-7');
    saveSettings(first.model, first.win, storage);
    const later = start(storage, new Date(2026, 11, 1));
    assert.equal(later.model.anniversary, '2026-3-7');
  });

  test('a record from the settings window with an empty date keeps the date of this start', () => {
    const storage = memoryStorage({
      [SettingsStorageKey]: JSON.stringify({ ...defaultSettings(), anniversary: '' }),
    });
    assert.equal(start(storage, new Date(2026, 4, 2)).model.anniversary, '2026-5-2');
  });

  test('round trip keeps every value and writes the keys in order', () => {
    const storage = memoryStorage();
    const a = start(storage);
    Object.assign(a.model, {
      sauce: 'calico', eyeColor: '#5aa7d8', collar: true, scale: 1.3, keyboardStyle: 3,
      keyboardColor: 'rgba(214,207,192,0.90)', opacity: 0.35, personality: 'timid',
      secondCat: true, interaction: 'free', familiarity: 42, idleRestMs: 600000,
      coffeeAfterMs: 0, catName: '团子', speechRate: 1.25, twoCatSplit: false,
      photoStyle: { filter: 'warm', frame: 'gold', photos: [jpeg('a'), jpeg('b')], rotateMs: 60000 },
    });
    a.win.windowSize = { w: 800, h: 600 };
    a.win.rememberedPos = { x: -12, y: 40 };
    assert.equal(saveSettings(a.model, a.win, storage), true);
    assert.deepEqual(Object.keys(stored(storage)), SettingsKeys);

    const b = start(storage);
    for (const key of SettingsKeys.filter((k) => !k.startsWith('win'))) {
      assert.deepEqual(b.model[key], a.model[key], key);
    }
    assert.deepEqual(b.win, a.win);
    assert.deepEqual(
      [stored(storage).winW, stored(storage).winH, stored(storage).winX, stored(storage).winY],
      [800, 600, -12, 40],
    );
  });

  test('no remembered position is written as null', () => {
    const storage = memoryStorage();
    const a = start(storage);
    saveSettings(a.model, a.win, storage);
    assert.deepEqual([stored(storage).winX, stored(storage).winY], [null, null]);
  });

  test('the second look overlays the default look', () => {
    const storage = memoryStorage({ [SettingsStorageKey]: '{"secondLook":{"sauce":"white"}}' });
    const { model } = start(storage);
    assert.deepEqual(model.secondLook, { ...DefaultSecondLook, sauce: 'white', photoStyle: defaultPhotoStyle() });
    model.secondLook.photoStyle.photos.push('x');
    assert.deepEqual(DefaultSecondLook.photoStyle.photos, [], 'the shared default stays untouched');
  });

  test('wrong-typed photo styles and looks become their defaults', () => {
    for (const bad of [null, 5, 'gold', [], [1, 2], true]) {
      const storage = memoryStorage({
        [SettingsStorageKey]: JSON.stringify({ photoStyle: bad, secondLook: bad }),
      });
      const { model } = start(storage);
      assert.deepEqual(model.photoStyle, defaultPhotoStyle(), JSON.stringify(bad));
      assert.deepEqual(model.secondLook, { ...DefaultSecondLook, photoStyle: defaultPhotoStyle() });
    }
    const storage = memoryStorage({
      [SettingsStorageKey]: JSON.stringify({ secondLook: { photoStyle: { photos: [jpeg('a'), 5, jpeg('b')], rotateMs: 'x' } } }),
    });
    assert.deepEqual(start(storage).model.secondLook.photoStyle.photos, [jpeg('a'), jpeg('b')]);
  });

  test('window size and position rules', () => {
    const cases = [
      // [stored window fields, windowSize after, rememberedPos after]
      [{ winW: 520, winH: 400, winX: 10, winY: 20 }, { w: 520, h: 400 }, { x: 10, y: 20 }],
      [{ winW: 0, winH: 400 }, { w: 460, h: 360 }, null],
      [{ winW: 520 }, { w: 460, h: 360 }, null],
      [{ winW: '520', winH: 400 }, { w: 460, h: 360 }, null],
      [{ winX: 30 }, { w: 460, h: 360 }, null],
      [{ winX: 30, winY: null }, { w: 460, h: 360 }, null],
      [{ winX: 0, winY: 0 }, { w: 460, h: 360 }, { x: 0, y: 0 }],
      // A size the settings do not offer is the default size; so is a place off any screen.
      [{ winW: 30000, winH: 30000 }, { w: 460, h: 360 }, null],
      [{ winW: -5, winH: -5 }, { w: 460, h: 360 }, null],
      [{ winW: 1200, winH: 900 }, { w: 1200, h: 900 }, null],
      [{ winW: 1201, winH: 400 }, { w: 460, h: 360 }, null],
      [{ winW: 520.4, winH: 399.6 }, { w: 520, h: 400 }, null],
      [{ winW: 300, winH: 250, winX: 1e9, winY: 5 }, { w: 460, h: 360 }, null],
      [{ winX: 1.5, winY: 5 }, { w: 460, h: 360 }, null],
    ];
    for (const [fields, size, pos] of cases) {
      const storage = memoryStorage({ [SettingsStorageKey]: JSON.stringify(fields) });
      const { win } = start(storage);
      assert.deepEqual([win.windowSize, win.rememberedPos], [size, pos], JSON.stringify(fields));
    }
  });

  test('unreadable text changes nothing, never throws, and the next save replaces it', () => {
    for (const text of ['{"sauce": "orange"', 'null', '[1,2]', '"white"', '42', '', 'undefined']) {
      const storage = memoryStorage({ [SettingsStorageKey]: text });
      const { model, win } = start(storage);
      assert.equal(model.sauce, 'black', text);
      assert.deepEqual(win.windowSize, { w: 460, h: 360 });
      saveSettings(model, win, storage);
      assert.equal(stored(storage).sauce, 'black');
    }
  });

  test('a storage that throws on read loads nothing', () => {
    const storage = { getItem() { throw new Error('denied'); }, setItem() {} };
    assert.equal(start(storage).model.sauce, 'black');
  });

  test('unknown keys are carried, but never over the model state or methods', () => {
    const text =
      '{"extra":{"a":1},"demoLock":true,"pose":"sleep",' +
      '"update":1,"pet":null,"constructor":5,"__proto__":{"polluted":true}}';
    const storage = memoryStorage({ [SettingsStorageKey]: text });
    const { model } = start(storage);
    assert.deepEqual(model.extra, { a: 1 });
    assert.deepEqual([model.demoLock, model.pose], [false, 'sit']);
    assert.equal(typeof model.update, 'function');
    assert.equal(typeof model.pet, 'function');
    assert.equal(model.constructor, CatModel);
    assert.equal(model.polluted, undefined);
    assert.equal(Object.getPrototypeOf(model), CatModel.prototype);
    model.update(16);
  });

  test('a stored value of the wrong type or outside its limits takes its default, and the next save repairs the record', () => {
    const longName = '喵'.repeat(4_000_000);
    // [key, stored value, what the stage holds]
    const cases = [
      ['opacity', 0, 1],
      ['opacity', 0.01, 1],
      ['opacity', '0.5', 1],
      ['opacity', 0.35, 0.35],
      ['scale', 1e308, 1],
      ['scale', -1, 1],
      ['scale', 'big', 1],
      ['scale', 1.7, 1.7],
      ['keyboardStyle', -1, 0],
      ['keyboardStyle', 2.5, 0],
      ['keyboardStyle', 5, 5],
      ['secondCat', 'yes', false],
      ['collar', 1, false],
      ['sauce', 'constructor', 'black'],
      ['eyeColor', 'red;background:url(x)', '#6bbf59'],
      ['personality', 'evil', 'calm'],
      ['interaction', 7, 'face'],
      ['familiarity', 1000, 0],
      ['idleRestMs', 1, 180000],
      ['coffeeAfterMs', 0, 0],
      ['speechEveryMs', -5, 120000],
      ['speechVoice', 'nobody', 'xiaoxiao'],
      ['speechVoice2', 'yunxi', 'yunxi'],
      ['speechRate', 9, 1],
      ['growthLevel', 0, 1],
      ['bond', Number.MAX_VALUE, 0],
      ['photo', 'https://tracker.example/cat.png', ''],
      ['photo', jpeg('x'), jpeg('x')],
      ['catName', 7, ''],
      ['catName', '  一二三四五六七八九十十一  ', '一二三四五六七八九十'],
      ['catName2', longName, '喵'.repeat(10)],
      ['displayMonitor', 'HDMI-9', 'HDMI-9'],
      ['displayMonitor', 1, ''],
      ['displayMonitor', 'X'.repeat(1000), ''],
    ];
    for (const [key, value, held] of cases) {
      const label = `${key} = ${String(value).slice(0, 40)}`;
      const storage = memoryStorage({ [SettingsStorageKey]: JSON.stringify({ [key]: value }) });
      const { model, win } = start(storage);
      assert.deepEqual(model[key], held, `stage, ${label}`);
      assert.deepEqual(readSettingsRecord(storage)[key], held, `other windows, ${label}`);
      saveSettings(model, win, storage);
      assert.deepEqual(stored(storage)[key], held, `saved, ${label}`);
    }
  });

  test('the keyboard colour always follows the keyboard style', () => {
    const storage = memoryStorage({
      [SettingsStorageKey]: JSON.stringify({ keyboardStyle: 3, keyboardColor: 'transparent' }),
    });
    assert.equal(start(storage).model.keyboardColor, KeyboardStyleTable[3].base);
    assert.equal(readSettingsRecord(storage).keyboardColor, KeyboardStyleTable[3].base);
  });

  test('the second look is checked field by field like the first cat', () => {
    const storage = memoryStorage({
      [SettingsStorageKey]: JSON.stringify({
        secondLook: { sauce: 'white', scale: 1e308, collar: 'no', photo: 'file:///etc/passwd', ribbon: 'red' },
      }),
    });
    const look = start(storage).model.secondLook;
    assert.deepEqual(
      [look.sauce, look.scale, look.collar, look.photo, look.ribbon],
      ['white', DefaultSecondLook.scale, DefaultSecondLook.collar, '', 'red'],
    );
  });

  test('an album keeps at most eight image photos', () => {
    const photos = [...Array(10).keys()].map((i) => jpeg(String(i)));
    const storage = memoryStorage({
      [SettingsStorageKey]: JSON.stringify({ photoStyle: { photos: ['x', ...photos], rotateMs: -5 } }),
    });
    const { photoStyle } = start(storage).model;
    assert.deepEqual(photoStyle.photos, photos.slice(0, 8));
    assert.equal(photoStyle.rotateMs, 0);
  });

  test('when the function keys act: a choice, read from the old switch where a record has only that', () => {
    // [stored fields, the choice the stage and the settings window hold]
    const cases = [
      [{}, 'hover'],
      [{ globalShortcuts: true }, 'hover'],
      [{ globalShortcuts: false }, 'off'],
      [{ globalShortcuts: 'false' }, 'hover'],
      [{ shortcutKeys: 'always' }, 'always'],
      [{ shortcutKeys: 'off', globalShortcuts: true }, 'off'],
      [{ shortcutKeys: 'hover', globalShortcuts: false }, 'hover'],
      [{ shortcutKeys: 'sometimes', globalShortcuts: false }, 'off'],
      [{ shortcutKeys: 1 }, 'hover'],
    ];
    for (const [record, held] of cases) {
      const where = JSON.stringify(record);
      const storage = memoryStorage({ [SettingsStorageKey]: JSON.stringify(record) });
      const { model, win } = start(storage);
      assert.equal(model.shortcutKeys, held, `stage, stored ${where}`);
      assert.equal(readSettingsRecord(storage).shortcutKeys, held, `settings, stored ${where}`);
      saveSettings(model, win, storage);
      // Both are written: builds that know only the switch read it as before.
      assert.deepEqual([stored(storage).shortcutKeys, stored(storage).globalShortcuts], [held, held !== 'off'], `saved, stored ${where}`);
    }
  });

  test('a refused write keeps the earlier text and the next save writes everything', () => {
    const storage = memoryStorage();
    const { model, win } = start(storage);
    saveSettings(model, win, storage);
    const before = storage.getItem(SettingsStorageKey);
    storage.refuse = true;
    model.sauce = 'tuxedo';
    model.familiarity = 9;
    assert.equal(saveSettings(model, win, storage), false);
    assert.equal(storage.getItem(SettingsStorageKey), before);
    storage.refuse = false;
    model.opacity = 0.8;
    assert.equal(saveSettings(model, win, storage), true);
    assert.deepEqual(
      [stored(storage).sauce, stored(storage).familiarity, stored(storage).opacity],
      ['tuxedo', 9, 0.8],
    );
  });

  test('other windows read the record merged over the defaults', () => {
    const storage = memoryStorage({
      [SettingsStorageKey]: '{"catName":"咪咪","secondLook":{"scale":1.2},"photoStyle":7}',
    });
    const record = readSettingsRecord(storage);
    assert.equal(record.catName, '咪咪');
    assert.equal(record.secondLook.scale, 1.2);
    assert.equal(record.secondLook.sauce, 'orange');
    assert.deepEqual(record.photoStyle, defaultPhotoStyle());
    assert.equal(record.winW, 460);
    assert.deepEqual(readSettingsRecord(memoryStorage()), defaultSettings());
  });
});
