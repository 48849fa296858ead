import { describe, expect, it } from 'vitest';
import {
  formatReminderTime,
  nextWholeMinute,
  parseReminderInput,
  toReminderInputValue,
  tomorrowAtNine,
} from '../src/reminder_time';

const at = (year: number, month: number, day: number, hour = 0, minute = 0, second = 0, ms = 0) =>
  new Date(year, month - 1, day, hour, minute, second, ms).getTime();

describe('the test time zone', () => {
  it('observes daylight saving time', () => {
    expect(new Date(at(2025, 1, 15)).getTimezoneOffset()).toBe(-60);
    expect(new Date(at(2025, 7, 15)).getTimezoneOffset()).toBe(-120);
  });
});

describe('formatReminderTime', () => {
  it.each([
    ['today', at(2025, 8, 23, 22, 0), at(2025, 8, 23, 9, 5), '今天 09:05'],
    ['tomorrow', at(2025, 8, 23, 22, 0), at(2025, 8, 24, 9, 5), '明天 09:05'],
    ['tomorrow across a month end', at(2025, 1, 31, 10, 0), at(2025, 2, 1, 0, 0), '明天 00:00'],
    ['tomorrow across a year end', at(2025, 12, 31, 23, 30), at(2026, 1, 1, 0, 5), '明天 00:05'],
    ['the same date a year later', at(2025, 8, 23, 10, 0), at(2026, 8, 23, 9, 5), '8/23 09:05'],
    ['the day after tomorrow', at(2025, 8, 21, 10, 0), at(2025, 8, 23, 9, 5), '8/23 09:05'],
    ['yesterday', at(2025, 8, 24, 10, 0), at(2025, 8, 23, 23, 59), '8/23 23:59'],
    ['tomorrow on a 23-hour day', at(2025, 3, 29, 23, 30), at(2025, 3, 30, 23, 30), '明天 23:30'],
  ])('%s', (_case, now, time, expected) => {
    expect(formatReminderTime(time, now)).toBe(expected);
  });
});

describe('reminder field values', () => {
  it('drops seconds and milliseconds instead of rounding', () => {
    expect(toReminderInputValue(at(2025, 8, 23, 9, 5, 59, 999))).toBe('2025-08-23T09:05');
  });

  it('reads a field value back as the same local minute', () => {
    expect(parseReminderInput('2025-08-23T09:05')).toBe(at(2025, 8, 23, 9, 5));
    expect(parseReminderInput(toReminderInputValue(at(2026, 1, 1, 0, 0)))).toBe(at(2026, 1, 1));
  });

  it.each(['', '2025-08-23', '2025-08-23T', '2025-08-23T9:05', '2025-02-29T10:00', '2025-04-31T10:00', '2025-13-01T10:00', '2025-08-23T24:00', '2025-08-23T10:60'])(
    'refuses %j',
    (text) => {
      expect(parseReminderInput(text)).toBeNull();
    },
  );

  it('accepts a leap day and keeps two-digit years literal', () => {
    expect(parseReminderInput('2028-02-29T10:00')).toBe(at(2028, 2, 29, 10));
    expect(new Date(parseReminderInput('0025-06-01T10:00')!).getFullYear()).toBe(25);
  });
});

describe('nextWholeMinute', () => {
  it.each([
    ['mid-minute', at(2025, 8, 23, 10, 23, 45, 500), at(2025, 8, 23, 10, 24)],
    ['exactly on a minute', at(2025, 8, 23, 10, 23), at(2025, 8, 23, 10, 24)],
    ['the last minute of a year', at(2025, 12, 31, 23, 59, 30), at(2026, 1, 1, 0, 0)],
  ])('%s', (_case, now, expected) => {
    expect(nextWholeMinute(now)).toBe(expected);
  });
});

describe('tomorrowAtNine', () => {
  it.each([
    ['late on a month end', at(2025, 8, 31, 23, 59), '2025-09-01T09:00'],
    ['on a year end', at(2025, 12, 31, 8, 0), '2026-01-01T09:00'],
    ['before nine', at(2025, 8, 23, 7, 0), '2025-08-24T09:00'],
    ['late on the day before clocks go forward', at(2025, 3, 29, 23, 30), '2025-03-30T09:00'],
    ['the day before clocks go back', at(2025, 10, 25, 23, 30), '2025-10-26T09:00'],
  ])('%s', (_case, now, expected) => {
    expect(toReminderInputValue(tomorrowAtNine(now))).toBe(expected);
  });
});
