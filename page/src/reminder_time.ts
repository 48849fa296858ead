import { ACCESSIBLE_NAMES as NAMES } from './accessible_names';

// Reminder times are epoch milliseconds; everything shown or typed is local time.

const MINUTE_MS = 60_000;

function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

function clockText(date: Date): string {
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

function sameCalendarDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function calendarDayAfter(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1);
}

/** "今天 09:05", "明天 09:05", or "8/23 09:05" for any other day. */
export function formatReminderTime(time: number, now: number): string {
  const at = new Date(time);
  const today = new Date(now);
  if (sameCalendarDay(at, today)) return `${NAMES.today} ${clockText(at)}`;
  if (sameCalendarDay(at, calendarDayAfter(today))) return `${NAMES.tomorrow} ${clockText(at)}`;
  return `${at.getMonth() + 1}/${at.getDate()} ${clockText(at)}`;
}

/** The value of a minute-precision local date-and-time field, e.g. 2025-08-23T09:05. */
export function toReminderInputValue(time: number): string {
  const at = new Date(time);
  const year = String(at.getFullYear()).padStart(4, '0');
  return `${year}-${pad2(at.getMonth() + 1)}-${pad2(at.getDate())}T${clockText(at)}`;
}

const FIELD_FORM = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

/** Reads a field value back as a time; null when it is empty, incomplete or names no real date. */
export function parseReminderInput(text: string): number | null {
  const match = FIELD_FORM.exec(text);
  if (!match) return null;
  const [year, month, day, hour, minute] = match.slice(1).map(Number);
  if (hour > 23 || minute > 59) return null;
  const at = new Date(year, month - 1, day, hour, minute);
  at.setFullYear(year, month - 1, day); // years below 100 would otherwise be read as 19xx
  const isRealDate = at.getFullYear() === year && at.getMonth() === month - 1 && at.getDate() === day;
  return isRealDate ? at.getTime() : null;
}

/** The start of the next local minute, even when now is exactly on a minute. */
export function nextWholeMinute(now: number): number {
  const at = new Date(now);
  at.setSeconds(0, 0);
  return at.getTime() + MINUTE_MS;
}

/** 09:00 local time on the calendar day after today. */
export function tomorrowAtNine(now: number): number {
  const today = new Date(now);
  return new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1, 9, 0, 0, 0).getTime();
}
