// vantor-preview: the show makers' workbench. Run it in the folder that holds data/.
#include "common/messages.h"
#include "preview.h"
#include "showscript.h"

int main(int argc, char** argv) {
  messageProgramName = "vantor-preview";
  PreviewOptions options;
  if (parsePreviewOptions(argc, argv, &options) == 1) return 0;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (options.check) return runContentCheck(&options);
  requireShowScript("vantor-preview", options.scriptPath);
  return runPreviewWindow(&options);
}
