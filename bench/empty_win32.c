/* The floor of a start of the Windows build: a Win32 program that returns at
 * once, built like bench/floor_win32.c, to run under Wine beside zv.exe runs
 * that do next to nothing (such as `tag ls` of a tag that does not exist).
 */
int wmain(void) { return 0; }
