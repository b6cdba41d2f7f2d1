#include "reply_cost.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "cpu_cost.h"

std::string grownReply(const std::string& real, const std::string& marker, const std::string& unit, size_t size) {
  const size_t at = real.find(marker);
  if (at == std::string::npos || unit.empty()) {
    ADD_FAILURE() << "no " << marker << " in the reply to grow";
    return std::string();
  }
  const size_t cut = at + marker.size();
  std::string out;
  out.reserve(size + unit.size() + real.size());
  out.append(real, 0, cut);
  while (out.size() + (real.size() - cut) < size) out += unit;
  out.append(real, cut, std::string::npos);
  return out;
}

double costRatioInTurns(const std::function<void()>& hostile, const std::function<void()>& real, double bound,
                        int runs) {
  double hostileCost = 0;
  double realCost = 0;
  double ratio = 0;
  // Up to four tries with twice the runs each time: about 30 runs of each side
  // before a ratio over two thirds of the bound stands, so a figure near the
  // bound is the reader's own and not a busy spell's.
  for (int attempt = 0, turns = runs; attempt < 4; ++attempt, turns *= 2) {
    for (int i = 0; i < turns; ++i) {
      const double r = bestCpuSeconds(real, 1);
      const double h = bestCpuSeconds(hostile, 1);
      realCost = attempt == 0 && i == 0 ? r : std::min(realCost, r);
      hostileCost = attempt == 0 && i == 0 ? h : std::min(hostileCost, h);
    }
    ratio = hostileCost / realCost;
    if (ratio <= bound * 2 / 3) break;
  }
  return ratio;
}

void lookAtMarkup(const String& text) {
  const std::string& s = text.str();
  size_t seen = 0;
  for (const char c : {'<', '&'}) {
    for (size_t at = s.find(c); at != std::string::npos; at = s.find(c, at + 1)) ++seen;
  }
  volatile size_t kept = seen;
  (void)kept;
}

void expectNoShapeCostlierThanPadded(const ReplyCostCase& c) {
  const double bound = c.bound;
  // Freed memory is kept for the next reply, as the program's steady state
  // keeps it: a reply's cost is then the reader's work, not the first touch
  // of pages that the reply before happened to give back.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  std::vector<std::string> units = {"\"", "<", ">", "{", "}", "[", "]", ":", "&", "\\", "/", ","};
  for (const std::string& own : c.own) {
    for (const std::string& unit : {own, own.substr(0, 1)}) {
      if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    }
  }
  struct Shape {
    std::string after;
    std::string unit;
    double ratio;
  };
  const auto cost = [&](const String& reply, int runs) { return bestCpuSeconds([&] { c.read(reply); }, runs); };
  // Every shape at 1 MiB; the costliest again at 4 MiB, where a cost that
  // grows faster than the reply would show.
  std::vector<Shape> shapes;
  for (const std::string& after : c.runAfter) {
    for (const std::string& unit : units) shapes.push_back({after, unit, 0});
  }
  double worst = 0;
  std::string worstShape;
  for (const size_t mib : {1, 4}) {
    const size_t size = mib << 20;
    if (mib == 4) {
      std::sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.ratio > b.ratio; });
      shapes.resize(std::min<size_t>(shapes.size(), 3));
    }
    const String padded(grownReply(c.real, c.padAfter, "x", size));
    double paddedCost = cost(padded, 3);
    for (Shape& shape : shapes) {
      const String hostile(grownReply(c.real, shape.after, shape.unit, size));
      const auto walkCost = [&](int runs) { return c.walk ? bestCpuSeconds([&] { c.walk(hostile); }, runs) : 0.0; };
      double hostileCost = cost(hostile, 2);
      double walked = walkCost(2);
      double ratio = hostileCost / std::max(paddedCost, walked);
      // Again with more runs of each, taken in turns, before a busy spell of
      // the machine decides: other work only adds to a run's cost. A ratio
      // past two thirds of the bound is read again too, so the worst printed
      // is the reader's own.
      for (int attempt = 0, turns = 3; attempt < 3 && ratio > bound * 2 / 3; ++attempt, turns *= 2) {
        for (int i = 0; i < turns; ++i) {
          paddedCost = std::min(paddedCost, cost(padded, 1));
          hostileCost = std::min(hostileCost, cost(hostile, 1));
          walked = std::min(walked, walkCost(1));
        }
        ratio = hostileCost / std::max(paddedCost, walked);
      }
      shape.ratio = ratio;
      const std::string name = std::to_string(mib) + " MiB of \"" + shape.unit + "\" after \"" + shape.after + "\"";
      EXPECT_LE(ratio, bound) << name << ": " << ratio << " times the reply padded with letters"
                              << (c.walk ? " or the walk over its markup" : "");
      if (ratio > worst) {
        worst = ratio;
        worstShape = name;
      }
    }
  }
  std::printf("worst shape: %s, %.2f times the reply padded with letters\n", worstShape.c_str(), worst);
}
