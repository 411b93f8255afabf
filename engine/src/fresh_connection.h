// When a kept-alive connection is closed and made anew for its next
// request, and when a link shows that it loses packets at random, so that
// every request goes on a fresh connection. Under random loss a TCP
// connection settles far below what a new one gets in its first seconds:
// on a 200 ms link with 1 % loss, first requests ran at 160-515 KB/s and
// later ones on the same connections at 73-108 KB/s. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrin::engine {

// Speeds of the requests that ended, each the first on its connection.
class FreshSpeeds {
 public:
  void Add(double bytesPerSecond) { speeds_.push_back(bytesPerSecond); }
  // Whether a request that ran at bytesPerSecond, after others on its
  // connection, shows a connection whose speed collapsed: under half of
  // what fresh ones got (their median; at least two of them known).
  bool Collapsed(double bytesPerSecond) const;
  // Whether it shows a link that loses packets at random: under a third of
  // the fresh median. Connections sharing a full link without loss differ
  // up to about half.
  bool FarBelow(double bytesPerSecond) const;

 private:
  double Median() const;  // 0 while fewer than two are known
  std::vector<double> speeds_;
};

}  // namespace kavrin::engine
