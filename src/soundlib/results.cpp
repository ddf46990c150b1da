// soundlib result texts: one message per result code, 0 to 68.
#include "soundlib/soundlib.h"

// Every message but the first ends in one space, so that callers can append
// their own details after it.
static const char* const resultTexts[SND_RESULT_COUNT] = {
    "No errors.",                                                               // 0
    "The sound system is already initialised. ",                                // 1
    "The sound system has not been initialised. ",                              // 2
    "Not enough memory for the request. ",                                      // 3
    "The sound system has been closed. ",                                       // 4
    "This call is not supported by the sound system. ",                         // 5
    "This call may not be made from inside a file hook. ",                      // 6
    "A fixed limit of the sound system has been reached. ",                     // 7
    "The sound system is in a state that does not allow this call. ",           // 8
    "An internal fault occurred in the sound system. ",                         // 9
    "This call was made from a thread that may not make it. ",                  // 10
    "The audio output could not be opened. ",                                   // 11
    "The audio output is already owned by another sound system. ",              // 12
    "The audio output refused the requested sample format. ",                   // 13
    "The audio output refused the requested sample rate. ",                     // 14
    "The audio output refused the requested number of speakers. ",              // 15
    "The audio output stopped responding. ",                                    // 16
    "The requested audio output driver is not available. ",                     // 17
    "The audio output was lost during playback. ",                              // 18
    "The audio output cannot use the requested buffer size. ",                  // 19
    "The audio output does not offer this feature. ",                           // 20
    "End of file unexpectedly reached while trying to read essential data (truncated data?). ",  // 21
    "File not found. ",                                                         // 22
    "The file could not be read. ",                                             // 23
    "The file holds no data. ",                                                 // 24
    "The file could not be positioned. ",                                       // 25
    "The file is too large for the sound system. ",                             // 26
    "The file could not be opened for reading. ",                               // 27
    "The file was closed while still in use. ",                                 // 28
    "The file hooks are incomplete: give all four or none. ",                   // 29
    "The file name is too long. ",                                              // 30
    "The file name is not valid. ",                                             // 31
    "The file is locked by another user. ",                                     // 32
    "Access to the file was refused. ",                                         // 33
    "An invalid parameter was passed to this function. ",                       // 34
    "The file is not in an audio format that can be decoded. ",                 // 35
    "The file holds no audio stream. ",                                         // 36
    "No decoder is available for the audio in this file. ",                     // 37
    "The decoded audio could not be converted to the output format. ",          // 38
    "The audio data is damaged and could not be decoded. ",                     // 39
    "The audio stream uses a sample format that is not supported. ",            // 40
    "The audio stream has more channels than can be played. ",                  // 41
    "The audio stream uses a sample rate that is not supported. ",              // 42
    "The length of the audio stream is not known. ",                            // 43
    "The audio stream cannot be positioned. ",                                  // 44
    "The sound is not a stream. ",                                              // 45
    "Every channel is busy. ",                                                  // 46
    "The channel is not playing anything. ",                                    // 47
    "The channel number is out of range. ",                                     // 48
    "The channel was taken over by another sound. ",                            // 49
    "The sound is playing and cannot be changed now. ",                         // 50
    "The sound has been released. ",                                            // 51
    "The sound is not ready to play yet. ",                                     // 52
    "The sound belongs to another sound system. ",                              // 53
    "The position lies beyond the end of the sound. ",                          // 54
    "The time unit is not supported. ",                                         // 55
    "A worker thread could not be started. ",                                   // 56
    "A worker thread stopped unexpectedly. ",                                   // 57
    "A lock could not be created. ",                                            // 58
    "The decoder could not keep up with playback. ",                            // 59
    "The handle does not refer to a live object. ",                             // 60
    "The user data could not be stored. ",                                      // 61
    "Extended creation information is not supported. ",                         // 62
    "The mode flags contradict each other. ",                                   // 63
    "Driver data is not supported. ",                                           // 64
    "This version of the sound system is too old for the request. ",            // 65
    "The request timed out. ",                                                  // 66
    "The operation was cancelled. ",                                            // 67
    "The version number of this file format is not supported. ",                // 68
};

// Message for `code`; anything outside 0..68, negative codes included, is unknown.
const char* sndResultText(int32_t code) {
  // The conversion wraps modulo 2^32, so codes from 0 to 68 keep their value while a negative code
  // becomes a very large one: -1 turns into 4294967295. That lets the single upper bound below
  // reject both ends of the range. The parameter is a plain int32_t, not a SndResult, so the raw
  // number a file hook returns can be passed in without a cast, whether or not it matches a listed
  // code.
  uint32_t index = (uint32_t)code;
  // SND_RESULT_COUNT is 69, one more than the last code, so 68 still reaches the table and 69 is
  // the first positive code turned away. This test has to come before the lookup, because the
  // array does no bounds checking of its own. Both sides are unsigned; compared as signed numbers,
  // -1 would count as less than 69 and pass. The fallback text has no trailing space, unlike the
  // messages for codes 1 to 68, so a caller that appends details after it must supply its own
  // separator.
  if (index >= (uint32_t)SND_RESULT_COUNT) return "Unknown error.";
  // The lookup is purely by place, so the order of the table must match the enum values: 22,
  // SND_ERR_FILE_NOTFOUND, gives the entry marked 22, "File not found. ". A text inserted in the
  // middle would shift the message of every later code. The table's size comes from
  // SND_RESULT_COUNT, so raising the count without adding a text still compiles but leaves a null
  // pointer in the last slot, which would be returned here; too many texts do not compile. The
  // result points to a string literal that lives as long as the program: callers must neither free
  // nor modify it, and since nothing is written here, threads may call this at the same time.
  return resultTexts[index];
}
