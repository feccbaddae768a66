// Where a person's lines come from: a plain stream (pipes, tests, Windows) or the terminal with
// line editing. Also the one flag that Ctrl-C raises, asking the running command to stop.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

class LineReader {
  public:
    virtual ~LineReader() = default;
    // Shows the prompt and reads one line (without its end). nullopt: the end of input (Ctrl-D
    // at a terminal, the end of a stream). A Ctrl-C while reading answers an empty line.
    virtual std::optional<std::string> read(const std::string& prompt) = 0;
    // True when an end of input is one Ctrl-D of a person, and reading may go on after it.
    virtual bool endIsRecoverable() const { return false; }
    // A line worth keeping in the history (the shell's commands, not answers).
    virtual void remember(const std::string& /*line*/) {}
};

// Lines from a stream; the prompt goes to out.
class StreamLineReader : public LineReader {
  public:
    StreamLineReader(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    std::optional<std::string> read(const std::string& prompt) override;

  private:
    std::istream& in_;
    std::ostream& out_;
};

// Completes the word that ends at the cursor: the text of the line before that word, and the
// word so far; answers the candidates (whole words).
using Completer =
    std::function<std::vector<std::string>(const std::string& before, const std::string& word)>;

// A reader with line editing, history (Ctrl-R searches it) and completion (Tab), when standard
// input is a terminal and hostsim was built with libedit; nullptr otherwise.
std::unique_ptr<LineReader> makeTerminalReader(Completer completer);

// Ctrl-C: while a command runs, the next stop check answers "stop"; at a prompt it abandons the
// line. installInterruptHandler catches SIGINT from then on; restartReads: a read that the signal
// meets goes on (for plain streams, whose reads would otherwise end), else it returns (so that
// the line editor can abandon its line).
void installInterruptHandler(bool restartReads);
// Was Ctrl-C pressed since the last call? Clears the flag.
bool takeInterrupt();
// Raises the flag as Ctrl-C does (for tests and for a Ctrl-C read as a character).
void raiseInterrupt();

}  // namespace hostsim
