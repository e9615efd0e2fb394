/* Reads the version resource of velt.dll or velt-host.exe (argv[1],
 * velt.dll by default) with the Windows version API and checks it against
 * the project's version: the fixed file and product version, the file type
 * (a DLL or a program, by the name's ending), and the strings. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Mismatches are counted rather than ending the run, so one run reports them together; a nonzero
   count makes the exit status 1. */
static int failures = 0;

/* The block name joins language 0409 (US English) and code page 04b0 (1200, Unicode). The result
   points into info, so it must not be freed. An absent key gives "", which Expect then reports as
   a mismatch. */
static const char *Text(void *info, const char *key) {
  char path[128];
  char *value = NULL;
  UINT size = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\040904b0\\%s", key);
  if (!VerQueryValueA(info, path, (void **)&value, &size) || value == NULL) return "";
  return value;
}

/* The wanted text need only occur somewhere in the value, with matching case; a longer value
   passes. */
static void Expect(const char *what, const char *got, const char *want) {
  printf("%s: %s\n", what, got);
  if (strstr(got, want) == NULL) {
    printf("failed: %s is \"%s\", not \"%s\"\n", what, got, want);
    ++failures;
  }
}

int main(int argc, char **argv) {
  const char *dll = argc > 1 ? argv[1] : "velt.dll";
  const char *base = dll + strlen(dll);
  const size_t length = strlen(dll);
  /* The length test keeps the subtraction from reaching before the start of a short name. */
  const int program = length > 4 && _stricmp(dll + length - 4, ".exe") == 0;
  static char info[16384];
  DWORD handle = 0;
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT size = 0;
  /* Each DWORD packs two 16-bit numbers, high half first: 1.2.3 becomes 0x00010002 and 0x00030000,
     so the fourth number must be 0. */
  const DWORD want_ms = (VELT_MAJOR << 16) | VELT_MINOR, want_ls = VELT_PATCH << 16;
  const DWORD bytes = GetFileVersionInfoSizeA(dll, &handle);
  /* The size is compared with the buffer before anything is read into it. Without the resource
     nothing further can be checked, hence the early return. */
  if (bytes == 0 || bytes > sizeof info || !GetFileVersionInfoA(dll, 0, bytes, info)) {
    printf("failed: %s has no version resource (error %lu)\n", dll, GetLastError());
    return 1;
  }
  /* The root block "\\" holds the fixed information; its signature is checked before the other
     fields are used. */
  if (!VerQueryValueA(info, "\\", (void **)&fixed, &size) || fixed == NULL ||
      fixed->dwSignature != 0xFEEF04BD) {
    printf("failed: no fixed file information\n");
    return 1;
  }
  printf("file version: %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
         fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
         fixed->dwFileVersionLS & 0xFFFF);
  if (fixed->dwFileVersionMS != want_ms || fixed->dwFileVersionLS != want_ls ||
      fixed->dwProductVersionMS != want_ms || fixed->dwProductVersionLS != want_ls) {
    printf("failed: the fixed file or product version is not %s\n", VELT_VERSION);
    ++failures;
  }
  if (fixed->dwFileType != (program ? VFT_APP : VFT_DLL)) {
    printf("failed: the file type is not a %s\n", program ? "program" : "DLL");
    ++failures;
  }
  Expect("FileVersion", Text(info, "FileVersion"), VELT_VERSION);
  Expect("ProductVersion", Text(info, "ProductVersion"), VELT_VERSION);
  Expect("ProductName", Text(info, "ProductName"), "velt");
  Expect("FileDescription", Text(info, "FileDescription"), "velt");
  Expect("LegalCopyright", Text(info, "LegalCopyright"), "Copyright");
  while (base > dll && base[-1] != '\\' && base[-1] != '/' && base[-1] != ':') --base;
  /* base now follows the last separator, so out\velt.dll is compared as velt.dll. */
  Expect("OriginalFilename", Text(info, "OriginalFilename"), base);
  if (failures == 0) printf("the version resource is velt %s\n", VELT_VERSION);
  return failures == 0 ? 0 : 1;
}
