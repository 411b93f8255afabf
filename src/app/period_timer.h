// A window timer driven by its period: 0 stops it, the period it already has
// changes nothing (a running timer keeps its next tick), any other positive
// period (re)starts it. Ticks arrive on the window thread.
#pragma once

#include <QObject>
#include <QTimer>

namespace kavrin {

class PeriodTimer : public QObject {
  Q_OBJECT

 public:
  PeriodTimer(const QString& name, QObject* parent);

  // Milliseconds; a negative value counts as 0.
  void SetPeriod(int milliseconds);
  int period() const { return period_; }
  bool running() const { return timer_.isActive(); }
  // Milliseconds to the next tick; -1 when stopped.
  int remainingTime() const { return timer_.remainingTime(); }

 signals:
  void tick();

 private:
  QTimer timer_;
  int period_ = 0;
};

}  // namespace kavrin
