#pragma once
// Network (category "Input"): the online highscore list for game scripts. The
// script names the server ("name", "name:port", "[IPv6]:port"; port 80 by
// default) and its read and insert scripts; every call runs blocking
// exchanges over HTTP (a read one, an insert three), all of them together
// bounded in time by HighscoreLimits::callMs, name lookup included, and
// returns 0 or false on any failure.
//
// The read reply is made of lines; between "STARTSENDINGDATA" and
// "ENDSENDINGDATA" each line is "name points time" (a '_' in the name stands
// for a space), "ENDPHPDATA" ends the reply, "ERROR" and the line after it
// report a server error. Markers match whole lines only.
//
// Connection and transport failures leave their text for GetErrorMsg (empty
// after an exchange that got through to the server); HTTP and server errors
// go to the log only. Text from the script is percent-encoded into the query,
// so it can never change the request's shape; a host or path with spaces or
// control characters is refused ("Invalid request").
#include <string>
#include <vector>

#include "core/Types.h"
#include "devicenodes/HighscoreConnection.h"
#include "scene/Node.h"

class ClassType;

inline constexpr const char* kInvalidRequest = "Invalid request";

class Network : public Node {
 public:
  struct Entry {
    std::string name;
    int32 points = 0;
    int32 time = 0;
  };

  static ClassType* ClassRecord;

  ClassType* GetClass() const override;

  bool SetHighscoreServer(const char* host, const char* readPath, const char* insertPath, const char* id,
                          const char* version, int maxEntries);
  int ReadHighscores();
  bool InsertHighscore(const char* name, int points, int time, int check, bool sort);
  int GetScore(int index);
  const char* GetName(int index);
  const char* GetErrorMsg();

  const std::vector<Entry>& GetEntries() const { return entries; }
  bool IsConnected() const { return connection.IsOpen(); }
  // Tests lower the limits to reach them quickly.
  void SetLimits(const HighscoreLimits& value) { limits = value; }

 private:
  // Connects, sends the GET of path and reads the reply's status. A read
  // empties the entries once its request is out.
  bool StartExchange(const std::string& path, bool emptiesEntries);
  // The read exchange; false on any failure, else the entries hold the list.
  bool RunRead();
  enum class InsertReply { Done, ServerError, Broken };
  // Reads the reply of an insert up to its end marker.
  InsertReply FinishInsert();
  // A reply that failed or ended before its end marker: the reason for GetErrorMsg.
  void NoteBrokenReply(HighscoreConnection::LineResult result);
  // The line after "ERROR", logged.
  void LogServerError();
  bool Refuse(const char* what);

  std::string host;
  std::string readUrl;
  std::string insertUrl;
  std::string version;
  std::string id;
  int32 maxEntries = 0;
  bool requestValid = true;  // host and paths fit into a request
  std::vector<Entry> entries;
  HighscoreConnection connection;
  HighscoreLimits limits;
  std::string errorMessage;
};

// Spaces become '_' (the server turns them back), then every byte outside
// letters, digits and "-._~" is written as %XX.
std::string EncodeQueryValue(const char* text);

void RegisterNetworkClass();
