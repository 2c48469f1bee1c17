/*
 * Reads a benchmark source without compiling it and lists the names its registrations produce,
 * together with the problems that keep a name from being known. ReadBenchmarkSource builds a
 * Reader that strips comments and gathers integer constants from the text and from the quoted
 * headers it includes. The Reader then expands the function-like macros that wrap BENCHMARK and
 * walks each BENCHMARK or BENCHMARK_CAPTURE with its chained settings. Argument expressions
 * resolve to numbers through those constants and are joined into names such as "BM_Sort/8".
 * Headers are parsed once per process and their constants cached, so files sharing headers do not
 * reread them.
 */
#include "bench/BenchmarkSources.h"

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// The text without comments and with continued lines joined; string and
// character literals are kept as they are.
std::string WithoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      out.append(text, i, j + 1 - i);
      i = j;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The text between the parenthesis or brace at `open` and its partner; `end`
// gets the position after the partner. Empty optional when unbalanced.
std::optional<std::string> Balanced(const std::string& text, size_t open, size_t& end) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      if (--depth == 0) {
        end = i + 1;
        return text.substr(open + 1, i - open - 1);
      }
    }
  }
  return std::nullopt;
}

// Splits at the commas outside any parentheses or braces.
std::vector<std::string> SplitTopLevel(const std::string& s) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (char c : s) {
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty() || !parts.empty()) parts.push_back(Trim(current));
  return parts;
}

std::string Unquoted(const std::string& s) {
  std::string t = Trim(s);
  // Strips one pair of surrounding quotes after trimming; anything else is returned trimmed.
  return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

struct Macro {
  std::vector<std::string> parameters;
  std::string body;
};

// Lifts the function-like macros that register benchmarks out of the text
// (every preprocessor line goes) and expands their uses.
std::string ExpandRegistrationMacros(const std::string& text) {
  std::map<std::string, Macro> macros;
  std::string rest;
  std::istringstream lines(text);
  std::string line;
  // The groups are the name, the parameter list and the body. Only definitions whose body mentions
  // BENCHMARK are kept. Other preprocessor lines are dropped, and everything else is kept.
  static const std::regex kDefine(R"(^\s*#\s*define\s+(\w+)\(([^)]*)\)(.*)$)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, kDefine) && m[3].str().find("BENCHMARK") != std::string::npos) {
      Macro macro;
      for (const std::string& p : SplitTopLevel(m[2].str())) macro.parameters.push_back(p);
      macro.body = m[3].str();
      macros[m[1].str()] = macro;
    } else if (Trim(line).rfind('#', 0) != 0) {
      rest += line + '\n';
    }
  }
  // Up to eight rounds, so a macro whose expansion uses another registering macro is also
  // expanded. The loop stops early after a round that changes nothing.
  for (int round = 0; round < 8; ++round) {
    bool expanded = false;
    for (const auto& [name, macro] : macros) {
      std::regex use("\\b" + name + "\\s*\\(");
      std::smatch m;
      while (std::regex_search(rest, m, use)) {
        // open points at the "(" that ends the match. The whole use, from the name to after its
        // closing parenthesis, is replaced by the body.
        size_t open = size_t(m.position(0) + m.length(0) - 1), end = 0;
        std::optional<std::string> inside = Balanced(rest, open, end);
        if (!inside) break;
        std::vector<std::string> arguments = SplitTopLevel(*inside);
        std::string body = macro.body;
        for (size_t i = 0; i < macro.parameters.size() && i < arguments.size(); ++i)
          body = std::regex_replace(body, std::regex("\\b" + macro.parameters[i] + "\\b"), arguments[i]);
        body = std::regex_replace(body, std::regex(R"(\s*##\s*)"), "");
        rest.replace(size_t(m.position(0)), end - size_t(m.position(0)), body);
        expanded = true;
      }
    }
    if (!expanded) break;
  }
  return rest;
}

// Integer constants of a text: enumerators (numbered as the language numbers
// them) and "NAME = number" definitions.
void CollectConstants(const std::string& text, std::map<std::string, long>& constants) {
  static const std::regex kEnum(R"(\benum\b(\s+(class|struct))?(\s+\w+)?(\s*:\s*[\w:]+)?\s*\{([^}]*)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kEnum); it != std::sregex_iterator(); ++it) {
    // Enumerators count up from the last explicit value: enum {A, B = 4, C} gives A 0, B 4, C 5.
    // Base 0 accepts hexadecimal and octal. An initialiser stol cannot read skips the item and
    // leaves the count unchanged.
    long next = 0;
    for (const std::string& item : SplitTopLevel((*it)[5].str())) {
      if (item.empty()) continue;
      size_t equals = item.find('=');
      std::string name = Trim(item.substr(0, equals));
      if (equals != std::string::npos) {
        try {
          next = std::stol(Trim(item.substr(equals + 1)), nullptr, 0);
        } catch (...) {
          continue;
        }
      }
      constants.emplace(name, next++);
    }
  }
  // This matches any "NAME = number" in the text, including variable initialisers. emplace never
  // overwrites, so an enumerator gathered above keeps its value.
  static const std::regex kAssigned(R"(\b([A-Za-z_]\w*)\s*=\s*(-?(0x[0-9a-fA-F]+|\d+))\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kAssigned); it != std::sregex_iterator(); ++it)
    constants.emplace((*it)[1].str(), std::stol((*it)[2].str(), nullptr, 0));
}

void CollectIncludedConstants(const std::string& text, const std::filesystem::path& root,
                              const std::filesystem::path& folder, std::set<std::filesystem::path>& seen,
                              std::map<std::string, long>& constants) {
  static const std::regex kInclude(R"(#\s*include\s*"([^"]+)\")");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kInclude); it != std::sregex_iterator(); ++it) {
    // Each include is looked up first beside the including file, then under the project root, and
    // the first regular file found is used.
    for (const std::filesystem::path& base : {folder, root}) {
      std::filesystem::path header = base / (*it)[1].str();
      std::error_code error;
      if (!std::filesystem::is_regular_file(header, error)) continue;
      header = std::filesystem::weakly_canonical(header);
      // seen stops include cycles and repeat visits within one read. The static cache below lasts
      // for the whole process.
      if (!seen.insert(header).second) break;
      // Many benchmarks include the same headers: each is read once.
      struct Header {
        std::string text;
        std::map<std::string, long> constants;
      };
      static std::map<std::filesystem::path, Header> headers;
      auto [known, added] = headers.try_emplace(header);
      if (added) {
        known->second.text = WithoutComments(ReadTextFile(header));
        CollectConstants(known->second.text, known->second.constants);
      }
      // insert keeps existing entries, so constants of the source itself and of earlier headers
      // win over later ones.
      constants.insert(known->second.constants.begin(), known->second.constants.end());
      // Nested includes resolve relative to the header's own folder.
      CollectIncludedConstants(known->second.text, root, header.parent_path(), seen, constants);
      break;
    }
  }
}

struct Registration {
  std::string name;
  std::vector<std::string> argumentNames;
  // Each set is one variant; its values are joined into the name in order.
  std::vector<std::vector<std::string>> argumentSets;  // one set per variant
};

class Reader {
 public:
  Reader(const std::string& text, const std::filesystem::path& root, const std::filesystem::path& folder)
      : text_(WithoutComments(text)) {
    CollectConstants(text_, constants_);
    std::set<std::filesystem::path> seen;
    CollectIncludedConstants(text_, root, folder, seen, constants_);
  }

  BenchmarkSource Read() {
    // These two forms are reported as problems, but reading goes on with the other registrations.
    if (text_.find("RegisterBenchmark") != std::string::npos)
      result_.problems.push_back("benchmark::RegisterBenchmark: register with BENCHMARK or BENCHMARK_CAPTURE");
    if (std::regex_search(text_, std::regex(R"(\bBENCHMARK_TEMPLATE\w*\s*\()")))
      result_.problems.push_back("BENCHMARK_TEMPLATE: register with BENCHMARK or BENCHMARK_CAPTURE");
    std::string text = ExpandRegistrationMacros(text_);
    static const std::regex kRegistration(R"(\b(BENCHMARK|BENCHMARK_CAPTURE)\s*\()");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kRegistration); it != std::sregex_iterator();
         ++it) {
      size_t open = size_t(it->position(0) + it->length(0) - 1), end = 0;
      std::optional<std::string> inside = Balanced(text, open, end);
      if (!inside) {
        result_.problems.push_back("unbalanced registration");
        continue;
      }
      std::vector<std::string> arguments = SplitTopLevel(*inside);
      Registration registration;
      // BENCHMARK_CAPTURE(BM_Copy, small, 8) is named "BM_Copy/small"; the captured arguments
      // after the label play no part.
      registration.name = arguments.empty() ? "" : arguments[0];
      if ((*it)[1] == "BENCHMARK_CAPTURE") {
        if (arguments.size() < 2) {
          result_.problems.push_back("BENCHMARK_CAPTURE without a label: " + *inside);
          continue;
        }
        registration.name += "/" + arguments[1];
      }
      if (ReadChain(text, end, registration)) AddNames(registration);
    }
    return result_;
  }

 private:
  // The settings after a registration ("->Arg(1)->Unit(...)"); false when one
  // that changes the names cannot be read.
  bool ReadChain(const std::string& text, size_t position, Registration& registration) {
    static const std::regex kCall(R"(^\s*->\s*(\w+)\s*\()");
    failed_ = false;
    std::smatch m;
    while (std::regex_search(text.begin() + long(position), text.end(), m, kCall)) {
      size_t open = position + size_t(m.length(0) - 1), end = 0;
      std::optional<std::string> inside = Balanced(text, open, end);
      if (!inside) return Problem(registration, "unbalanced setting");
      position = end;
      const std::string method = m[1].str();
      std::vector<std::string> arguments = SplitTopLevel(*inside);
      static const std::set<std::string> kNaming{"Arg", "Args", "ArgsProduct", "ArgName", "ArgNames", "Name"};
      if (arguments.empty() && kNaming.count(method)) return Problem(registration, method + "()");
      if (method == "Arg") {
        registration.argumentSets.push_back({Value(arguments.at(0))});
      } else if (method == "Args") {
        std::vector<std::string> set;
        for (const std::string& a : SplitTopLevel(Inner(arguments.at(0)))) set.push_back(Value(a));
        registration.argumentSets.push_back(set);
      } else if (method == "ArgsProduct") {
        // Starts from one empty set and extends each set by every value of the next list.
        // {{1,2},{3}} goes {} to {1},{2} to {1,3},{2,3}.
        std::vector<std::vector<std::string>> product{{}};
        for (const std::string& list : SplitTopLevel(Inner(arguments.at(0)))) {
          std::vector<std::vector<std::string>> next;
          for (const std::vector<std::string>& prefix : product)
            for (const std::string& a : SplitTopLevel(Inner(list))) {
              next.push_back(prefix);
              next.back().push_back(Value(a));
            }
          product = next;
        }
        for (const auto& set : product) registration.argumentSets.push_back(set);
      } else if (method == "DenseRange") {
        long low = 0, high = 0, step = 1;
        if (arguments.size() < 2 || !Number(arguments[0], low) || !Number(arguments[1], high) ||
            (arguments.size() > 2 && !Number(arguments[2], step)) || step <= 0)
          return Problem(registration, "DenseRange(" + *inside + ")");
        // DenseRange(0, 8, 4) gives the variants 0, 4 and 8. A step of zero or less is refused
        // above, so the loop always advances.
        for (long v = low; v <= high; v += step) registration.argumentSets.push_back({std::to_string(v)});
      } else if (method == "ArgName") {
        registration.argumentNames = {Unquoted(arguments.at(0))};
      } else if (method == "ArgNames") {
        registration.argumentNames.clear();
        for (const std::string& a : SplitTopLevel(Inner(arguments.at(0)))) registration.argumentNames.push_back(Unquoted(a));
      } else if (method == "Name") {
        registration.name = Unquoted(arguments.at(0));
      } else if (method == "Range" || method == "Ranges" || method == "RangeMultiplier" || method == "Apply" ||
                 method == "ArgPair" || method == "RangePair") {
        return Problem(registration, method + ": list the arguments with Arg, Args, ArgsProduct or DenseRange");
      }
    }
    return !failed_;
  }

  // With no argument sets there is one name. Otherwise each set adds "/value", or "/argname:value"
  // where a non-empty name exists. For example, ArgNames({"n",""}) with Args({8,2}) gives
  // "BM_Sort/n:8/2".
  void AddNames(const Registration& registration) {
    if (registration.argumentSets.empty()) {
      result_.names.push_back(registration.name);
      return;
    }
    for (const std::vector<std::string>& set : registration.argumentSets) {
      std::string name = registration.name;
      for (size_t i = 0; i < set.size(); ++i) {
        name += "/";
        if (i < registration.argumentNames.size() && !registration.argumentNames[i].empty())
          name += registration.argumentNames[i] + ":";
        name += set[i];
      }
      result_.names.push_back(name);
    }
  }

  static std::string Inner(const std::string& braced) {
    std::string t = Trim(braced);
    return t.size() >= 2 && t.front() == '{' && t.back() == '}' ? t.substr(1, t.size() - 2) : t;
  }

  // Drops any qualifier, so "Sizes::kBig" is looked up as "kBig". A literal must be consumed
  // whole, in base 0; otherwise the name is looked up among the gathered constants.
  bool Number(const std::string& expression, long& value) {
    std::string t = Trim(expression);
    size_t qualifier = t.rfind("::");
    if (qualifier != std::string::npos) t = t.substr(qualifier + 2);
    try {
      size_t used = 0;
      value = std::stol(t, &used, 0);
      if (used == t.size()) return true;
    } catch (...) {
    }
    auto constant = constants_.find(t);
    if (constant == constants_.end()) return false;
    value = constant->second;
    return true;
  }

  // An unreadable argument puts "?" in the name and sets failed_, and ReadChain then rejects the
  // whole registration.
  std::string Value(const std::string& expression) {
    long value = 0;
    if (Number(expression, value)) return std::to_string(value);
    failed_ = true;
    result_.problems.push_back("argument not readable as a number: " + expression);
    return "?";
  }

  bool Problem(const Registration& registration, const std::string& what) {
    result_.problems.push_back(registration.name + ": " + what);
    return false;
  }

  std::string text_;
  std::map<std::string, long> constants_;
  BenchmarkSource result_;
  bool failed_ = false;
};

}  // namespace

BenchmarkSource ReadBenchmarkSource(const std::string& text, const std::filesystem::path& projectRoot,
                                    const std::filesystem::path& ownFolder) {
  // Each call makes a new Reader, so results and problems never carry over; only the header cache
  // is shared.
  return Reader(text, projectRoot, ownFolder).Read();
}

std::string ReadTextFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
