#include "devicenodes/Network.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "devicenodes/InputNodeClass.h"

ClassType* Network::ClassRecord = nullptr;

namespace {

// The reply's marker lines.
constexpr const char* kMarkerError = "ERROR";
constexpr const char* kMarkerEnd = "ENDPHPDATA";
constexpr const char* kMarkerStartData = "STARTSENDINGDATA";
constexpr const char* kMarkerEndData = "ENDSENDINGDATA";

// A host or path goes into the request line and the header as it is: a space
// or a control character would change the request's shape.
bool FitsIntoRequest(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return uint8_t(c) <= ' ' || uint8_t(c) == 0x7F; });
}

// A decimal integer as the C library reads one (blanks, a sign, digits, junk
// after them ignored, no digits give 0), clamped to 32 bits.
int32 ReadClampedInt(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  return int32(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The fields of a data line, split at white space.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && std::isspace(uint8_t(line[at]))) ++at;
    if (at == line.size()) return fields;
    size_t end = at;
    while (end < line.size() && !std::isspace(uint8_t(line[end]))) ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

std::string EncodeQueryValue(const char* text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char* at = text ? text : ""; *at; ++at) {
    uint8_t c = uint8_t(*at == ' ' ? '_' : *at);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded.push_back(char(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 15]);
    }
  }
  return encoded;
}

ClassType* Network::GetClass() const { return ClassRecord; }

bool Network::SetHighscoreServer(const char* newHost, const char* readPath, const char* insertPath, const char* newId,
                                 const char* newVersion, int newMaxEntries) {
  connection.Close();
  host = Text(newHost);
  id = Text(newId);
  version = Text(newVersion);
  readUrl = Text(readPath) + "?id=" + EncodeQueryValue(newId);
  insertUrl = Text(insertPath) + "?id=" + EncodeQueryValue(newId);
  maxEntries = std::max(newMaxEntries, 0);
  requestValid = FitsIntoRequest(host) && FitsIntoRequest(Text(readPath)) && FitsIntoRequest(Text(insertPath));
  if (!requestValid) LogPrintf("Network: %s (a space or control character in the host or a path)\n", kInvalidRequest);
  return requestValid;
}

bool Network::Refuse(const char* what) {
  errorMessage = kInvalidRequest;
  LogPrintf("Network: %s (%s)\n", kInvalidRequest, what);
  return false;
}

bool Network::StartExchange(const std::string& path, bool emptiesEntries) {
  if (!requestValid) return Refuse("a space or control character in the host or a path");
  bool sent = connection.Connect(host) && connection.SendGet(host, path);
  errorMessage = connection.Error();
  if (!sent) return false;
  if (emptiesEntries) entries.clear();
  bool accepted = connection.ReadStatus();
  errorMessage = connection.Error();
  return accepted;
}

void Network::NoteBrokenReply(HighscoreConnection::LineResult result) {
  if (result == HighscoreConnection::LineResult::End) {
    LogPrintf("Network: %s (before \"%s\")\n", kConnectionClosed, kMarkerEnd);
    errorMessage = kConnectionClosed;
  } else {
    errorMessage = connection.Error();
  }
  connection.Close();
}

void Network::LogServerError() {
  std::string message;
  if (connection.ReadLine(message) != HighscoreConnection::LineResult::Line) message.clear();
  LogPrintf("Online highscore error: %s\n", message.c_str());
  connection.Close();
}

bool Network::RunRead() {
  if (!StartExchange(readUrl, true)) return false;
  bool dataMode = false;
  std::string line;
  for (;;) {
    HighscoreConnection::LineResult result = connection.ReadLine(line);
    if (result != HighscoreConnection::LineResult::Line) {
      // A list cut short is no list.
      entries.clear();
      NoteBrokenReply(result);
      return false;
    }
    if (line == kMarkerError) {
      LogServerError();
      return false;
    }
    if (line == kMarkerEnd) break;
    if (line == kMarkerStartData) {
      dataMode = true;
    } else if (line == kMarkerEndData) {
      dataMode = false;
    } else if (dataMode) {
      if (int(entries.size()) == maxEntries) break;
      std::vector<std::string> fields = SplitFields(line);
      if (fields.size() < 3) {
        LogPrintf("Skipping invalid format\n");
        continue;
      }
      std::replace(fields[0].begin(), fields[0].end(), '_', ' ');
      entries.push_back({fields[0], ReadClampedInt(fields[1]), ReadClampedInt(fields[2])});
    }
  }
  connection.Close();
  return true;
}

Network::InsertReply Network::FinishInsert() {
  std::string line;
  for (;;) {
    HighscoreConnection::LineResult result = connection.ReadLine(line);
    if (result != HighscoreConnection::LineResult::Line) {
      NoteBrokenReply(result);
      return InsertReply::Broken;
    }
    if (line == kMarkerError) {
      LogServerError();
      return InsertReply::ServerError;
    }
    if (line == kMarkerEnd) {
      connection.Close();
      return InsertReply::Done;
    }
  }
}

int Network::ReadHighscores() {
  connection.StartCall(limits);
  return RunRead() ? int(entries.size()) : 0;
}

bool Network::InsertHighscore(const char* name, int points, int time, int check, bool sort) {
  // One time limit for the three exchanges together: the game waits for the
  // call, so the call, not each exchange, is what must stay short.
  connection.StartCall(limits);
  // The list is read first: an empty list is fine, a server that cannot be read is not.
  if (!RunRead()) return false;
  if (maxEntries == 0) {
    LogPrintf("Network: no highscore is inserted into a list of at most 0 entries\n");
    return false;
  }
  std::string path = insertUrl + "&version=" + EncodeQueryValue(version.c_str()) +
                     "&maxentrys=" + std::to_string(maxEntries) + "&name=" + EncodeQueryValue(name) +
                     "&points=" + std::to_string(points) + "&time=" + std::to_string(time) +
                     "&sort=" + (sort ? "1" : "0") + "&prf=" + EncodeQueryValue(id.c_str()) + std::to_string(check);
  if (!StartExchange(path, false)) return false;
  InsertReply reply = FinishInsert();
  if (reply == InsertReply::Broken) return false;
  // The list is read again either way, so that it shows what the server now holds.
  return RunRead() && reply == InsertReply::Done;
}

int Network::GetScore(int index) { return index >= 0 && index < int(entries.size()) ? entries[size_t(index)].points : 0; }

const char* Network::GetName(int index) {
  return StringPoolStore(index >= 0 && index < int(entries.size()) ? entries[size_t(index)].name.c_str() : "");
}

const char* Network::GetErrorMsg() { return StringPoolStore(errorMessage.c_str()); }

void RegisterNetworkClass() {
  if (Network::ClassRecord) return;
  ClassType* type =
      MakeInputNodeClass("Network", [] { return static_cast<Entity*>(new Network); }, &Network::ClassRecord);
  type->AddMethod("SetHighscoreServer(string,string,string,string,string,int):bool",
                  Native<&Network::SetHighscoreServer>, FUNCTION_METHOD);
  type->AddMethod("ReadHighscores():int", Native<&Network::ReadHighscores>, FUNCTION_METHOD);
  type->AddMethod("InsertHighscore(string,int,int,int,bool):bool", Native<&Network::InsertHighscore>,
                  FUNCTION_METHOD);
  type->AddMethod("GetScore(int):int", Native<&Network::GetScore>, FUNCTION_METHOD);
  type->AddMethod("GetName(int):string", Native<&Network::GetName>, FUNCTION_METHOD);
  type->AddMethod("GetErrorMsg():string", Native<&Network::GetErrorMsg>, FUNCTION_METHOD);
}
