// Datum conversion by the published formulas: WGS-84 to GCJ-02 by the
// Krasovsky-ellipsoid offset series (none outside mainland China's box), its
// inverse by iteration, and the BD-09 polar shift of GCJ-02.
#include <cmath>

#include "ornmere/ornmere.h"
#include "ornmere/ornmere_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kA = 6378245.0;
constexpr double kEE = 0.00669342162296594323;
constexpr double kXPi = kPi * 3000.0 / 180.0;

struct Pt {
    double lng;
    double lat;
};

bool OutOfChina(Pt p) { return p.lng < 72.004 || p.lng > 137.8347 || p.lat < 0.8293 || p.lat > 55.8271; }

double TransformLat(double x, double y) {
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double TransformLng(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

Pt WgsToGcj(Pt w) {
    if (OutOfChina(w)) return w;
    double dLat = TransformLat(w.lng - 105.0, w.lat - 35.0);
    double dLng = TransformLng(w.lng - 105.0, w.lat - 35.0);
    double radLat = w.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEE * magic * magic;
    double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((kA * (1 - kEE)) / (magic * sqrtMagic) * kPi);
    dLng = (dLng * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    return {w.lng + dLng, w.lat + dLat};
}

// Corrects guess until forward(guess) is within tol of target: both
// offsets are smooth and small, so this fixed-point iteration converges in
// a few steps.
template <class F>
Pt Invert(F forward, Pt target, Pt guess, double tol, int maxSteps) {
    for (int i = 0; i < maxSteps; ++i) {
        Pt f = forward(guess);
        double eLng = f.lng - target.lng;
        double eLat = f.lat - target.lat;
        guess.lng -= eLng;
        guess.lat -= eLat;
        if (std::fabs(eLng) < tol && std::fabs(eLat) < tol) break;
    }
    return guess;
}

Pt GcjToWgs(Pt g) {
    if (OutOfChina(g)) return g;
    return Invert(WgsToGcj, g, g, 1e-9, 30);
}

Pt GcjToBd(Pt g) {
    double z = std::sqrt(g.lng * g.lng + g.lat * g.lat) + 0.00002 * std::sin(g.lat * kXPi);
    double theta = std::atan2(g.lat, g.lng) + 0.000003 * std::cos(g.lng * kXPi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

// The closed inverse is off by up to a few millionths; a few corrections
// against the forward shift bring it back.
Pt BdToGcj(Pt b) {
    double x = b.lng - 0.0065;
    double y = b.lat - 0.006;
    double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    return Invert(GcjToBd, b, Pt{z * std::cos(theta), z * std::sin(theta)}, 1e-10, 10);
}

enum Datum { kWgs, kGcj, kBd, kNone };

Datum DatumOf(int system) {
    switch (system) {
        case 0:
        case 3:
        case 5:
            return kWgs;
        case 1:
            return kGcj;
        case 2:
            return kBd;
        default:
            return kNone;
    }
}

}  // namespace

ORNMERE_API int MAP_ConvertGps(int from, double lng, double lat, int to, double* outLng, double* outLat) {
    ornmere::CountCall(ornmere::kCountConvert);
    Datum a = DatumOf(from);
    Datum b = DatumOf(to);
    if (a == kNone || b == kNone || !outLng || !outLat || !std::isfinite(lng) || !std::isfinite(lat)) return 1;
    Pt p{lng, lat};
    if (a != b) {
        if (a == kWgs) p = WgsToGcj(p);
        if (a == kBd) p = BdToGcj(p);
        if (b == kWgs) p = GcjToWgs(p);
        if (b == kBd) p = GcjToBd(p);
    }
    *outLng = p.lng;
    *outLat = p.lat;
    return 0;
}
