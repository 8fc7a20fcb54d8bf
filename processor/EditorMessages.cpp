#include "TarvicOrvantis.h"

#include <cstdint>
#include <cstring>
#include <string>

// Messages from the editor's preset actions. The data comes with a declared size; nothing is
// read beyond it, and a path must carry its terminating zero byte inside it.
namespace {

// The path text of a message, or false when the data holds no terminated text.
bool PathFromMessage(int dataSize, const void* pData, std::string& path) {
  if (!pData || dataSize <= 0) return false;
  const char* text = static_cast<const char*>(pData);
  const void* end = std::memchr(text, 0, static_cast<size_t>(dataSize));
  if (!end) return false;
  path.assign(text, static_cast<const char*>(end));
  return true;
}

} // namespace

bool TarvicOrvantis::OnEditorMessage(int msgTag, int /*ctrlTag*/, int dataSize, const void* pData) {
  switch (msgTag) {
    case kMsgRestorePreset: {
      int32_t idx = 0;
      if (pData && dataSize >= static_cast<int>(sizeof idx)) {
        std::memcpy(&idx, pData, sizeof idx);
        // A program change of the plug-in's own: the host's view follows (a file load tells it itself).
        if (RecallPreset(idx)) NotifyHostPresetChanged();
      }
      break;
    }
    case kMsgLoadPresetFile: {
      // A copy: the sender's buffer may be the very member the path is stored in.
      std::string path;
      if (PathFromMessage(dataSize, pData, path)) {
        LoadPresetFile(path.c_str());
        mPresetPath.Set(path.c_str());
      }
      break;
    }
    case kMsgSavePresetFile: {
      std::string path;
      if (PathFromMessage(dataSize, pData, path)) SavePresetFile(path.c_str());
      break;
    }
    default: // kMsgSendToGroup, kMsgSendToAll and unknown tags change nothing
      break;
  }
  return true;
}
