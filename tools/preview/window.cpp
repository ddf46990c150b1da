// The preview window.
#include "preview.h"

int runPreviewWindow(const PreviewOptions*) {
  fputs("vantor-preview: only --check is available in this build\n", stderr);
  return 1;
}
