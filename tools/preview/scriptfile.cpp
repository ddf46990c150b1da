// Reading a script from any path: the player's tokenizer and statements on
// the bytes of the file the preview was given.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/regularfile.h"
#include "preview.h"
#include "script/script.h"

// Loads the whole file into memory and hands its bytes, with onStatement, to tokenizeScript. True
// means the bytes were read and tokenized, not that the statements succeeded; `why` is written
// only on false, before any statement has run.
bool runScriptFile(const char* path, int (*onStatement)(const char* text), char* why, size_t whySize) {
  const char* problem = nullptr;
  FILE* file = openRegularFile(path, &problem);
  if (!file) {
    snprintf(why, whySize, "cannot open it (%s)", problem);
    return false;
  }
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    snprintf(why, whySize, "cannot open it (%s)", strerror(errno));
    fclose(file);
    return false;
  }
  if (info.st_size > maxScriptBytes) {
    snprintf(why, whySize, "larger than %lld bytes: not a script", (long long)maxScriptBytes);
    fclose(file);
    return false;
  }
  size_t size = (size_t)info.st_size;
  // malloc(0) may return null, which would look like a failed read; asking for one byte lets an
  // empty file through with count 0.
  unsigned char* bytes = (unsigned char*)malloc(size > 0 ? size : 1);
  size_t count = bytes ? fread(bytes, 1, size, file) : 0;
  // The error flag has to be read before fclose ends the stream.
  bool readFailed = ferror(file) != 0 || !bytes;
  fclose(file);
  if (readFailed) {
    snprintf(why, whySize, "cannot read it");
    free(bytes);
    return false;
  }
  tokenizeScript(bytes, (uint32_t)count, onStatement);
  free(bytes);
  return true;
}
