// write_floor: the write() calls of a run of solorun or twinrun and nothing
// else. The lines of a reference run, read back from its files, go out to
// files of the same names in the current directory with the same write()
// calls in the same order: one per line, and for twinrun the verdict line
// together with the line after it, as twinrun holds it back.
//
//   write_floor solorun <reference dir>   (out.dat and stdout.txt there)
//   write_floor twinrun <reference dir>   (gout.dat, tout.dat and stdout.txt)
//
// Reading the references (a few ms) is the only other work; the timing of
// this program is what the report alone costs in system calls.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A reference file cut into its CR LF lines, handed out in order.
class Lines {
 public:
  explicit Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok_ = static_cast<bool>(in) || in.eof();
    for (std::size_t start = 0; start < text_.size();) {
      const std::size_t end = text_.find("\r\n", start);
      const std::size_t next = end == std::string::npos ? text_.size() : end + 2;
      ends_.push_back(next);
      start = next;
    }
  }

  bool ok() const { return ok_; }
  std::size_t count() const { return ends_.size(); }
  bool done() const { return next_ == ends_.size(); }

  // The next k lines as one piece of text.
  const char* take(std::size_t k, std::size_t& size) {
    const std::size_t begin = next_ == 0 ? 0 : ends_[next_ - 1];
    next_ += k;
    size = ends_[next_ - 1] - begin;
    return text_.data() + begin;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
  std::size_t next_ = 0;
  bool ok_ = false;
};

class Output {
 public:
  explicit Output(const char* path) : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
  explicit Output(int fd) : fd_(fd) {}
  ~Output() {
    if (fd_ > 2) {
      ::close(fd_);
    }
  }
  bool ok() const { return fd_ >= 0 && !failed_; }

  void write(Lines& from, std::size_t k = 1) {
    std::size_t size = 0;
    const char* bytes = from.take(k, size);
    while (size > 0) {
      const ssize_t written = ::write(fd_, bytes, size);
      if (written <= 0) {
        failed_ = true;
        return;
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
  }

 private:
  int fd_;
  bool failed_ = false;
};

int solorun(const std::string& reference) {
  Lines results(reference + "/out.dat");
  Lines console(reference + "/stdout.txt");
  if (!results.ok() || !console.ok() || results.count() != console.count() + 1) {
    std::fputs("write_floor: the reference run of solorun is incomplete\n", stderr);
    return 1;
  }
  Output out("out.dat");
  Output standardOutput(1);
  out.write(results);
  while (!console.done()) {
    out.write(results);
    out.write(results);
    standardOutput.write(console);
    standardOutput.write(console);
  }
  return out.ok() && standardOutput.ok() ? 0 : 1;
}

int twinrun(const std::string& reference) {
  Lines a(reference + "/gout.dat");
  Lines b(reference + "/tout.dat");
  Lines console(reference + "/stdout.txt");
  // Per case six console lines and two in each file; the files start with
  // the count, and the summary is two lines on the console and in tout.dat.
  const std::size_t cases = a.count() > 0 ? (a.count() - 1) / 2 : 0;
  if (!a.ok() || !b.ok() || !console.ok() || a.count() != 2 * cases + 1 || b.count() != 2 * cases + 3 ||
      console.count() != 6 * cases + 2) {
    std::fputs("write_floor: the reference run of twinrun is incomplete\n", stderr);
    return 1;
  }
  Output gout("gout.dat");
  Output tout("tout.dat");
  Output standardOutput(1);
  tout.write(b);
  gout.write(a);
  for (std::size_t i = 0; i < cases; ++i) {
    standardOutput.write(console, i == 0 ? 1 : 2);  // the last verdict goes with the first echo
    standardOutput.write(console);
    standardOutput.write(console);
    standardOutput.write(console);
    gout.write(a);
    gout.write(a);
    tout.write(b);
    tout.write(b);
    standardOutput.write(console);
  }
  standardOutput.write(console, cases == 0 ? 1 : 2);
  standardOutput.write(console);
  tout.write(b);
  tout.write(b);
  return gout.ok() && tout.ok() && standardOutput.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "solorun") == 0) {
    return solorun(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "twinrun") == 0) {
    return twinrun(argv[2]);
  }
  std::fputs("usage: write_floor solorun|twinrun <reference dir>\n", stderr);
  return 2;
}
