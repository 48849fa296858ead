import { NOTE_COLORS } from './note';

// What the page says to a person and to a screen reader about a resting-or-live note: its toolbar's
// names, the editor's placeholder and the status line's words. The build also writes them to
// accessible_names.json, so that the shell names a resting note's mirror with the page's own words.
export const ACCESSIBLE_NAMES = {
  move: '移动',
  colors: '便签颜色',
  color: Object.fromEntries(NOTE_COLORS.map(({ name, label }) => [name, `设为${label}便签`])) as Record<string, string>,
  newNote: '新建便签',
  pin: '置顶',
  unpin: '取消置顶',
  setReminder: '设置提醒',
  changeReminder: '修改提醒',
  hide: '收起便签',
  complete: '完成便签',
  editor: '写下就好...',
  saved: '已保存',
  saving: '保存中',
  saveFailed: '保存失败',
  reminderDue: '提醒已到',
  reminder: '提醒',
  today: '今天',
  tomorrow: '明天',
  // The window's name when the note's first line is empty.
  emptyNote: '空白便签',
} as const;
