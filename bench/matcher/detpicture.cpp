/*
 * Turns lists of genuine and impostor scores into an SVG detection-error trade-off. ratesAt counts
 * the errors at one threshold with a full pass over both lists. detSvg calls it for every
 * threshold from 0 to maxScore + 1 and again for each setting, so its cost grows with the scores
 * times the thresholds. Axes places rates on logarithmic axes whose lowest decade, chosen from the
 * comparison counts, is reserved for zero rates. Around the curve come the settings' marks with
 * stacked labels, a table of counts beside the plot and the notes beneath it.
 */
#include "bench/matcher/detpicture.h"

#include "bench/matcher/ratebound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// The plot's frame in the picture.
constexpr double kLeft = 90, kTop = 70, kWidth = 560, kHeight = 440;
// Wide enough for the plot plus the settings table, which starts 20 px right of the plot, at x =
// 670.
constexpr double kPictureWidth = 1060;

}  // namespace

// A comma goes before each digit whose count of remaining digits is a multiple of three: the seven
// digits of 2000000 get commas before positions 1 and 4, giving 2,000,000.
std::string grouped(long n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string rateText(long k, long n)
{
    char text[96];
    // A rate of 0 says little on its own, so with no error seen the 95% upper bound for n
    // comparisons is shown; otherwise the plain percentage to two significant digits.
    if (k == 0)
        std::snprintf(text, sizeof text, "0 of %s (95 %% bound %.1e)", grouped(n).c_str(), upperBound(0, n));
    else
        std::snprintf(text, sizeof text, "%s of %s (%.2g %%)", grouped(k).c_str(), grouped(n).c_str(),
                      100.0 * double(k) / double(n));
    return text;
}

// Only <, > and & are replaced, which is enough for element text; every caller puts the result
// between tags, not into an attribute.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Rates on logarithmic axes from 10^min to 1; a rate of which no event was
// seen lies on the axis's edge, a decade below the smallest rate one event
// would show, labelled "0".
struct Axes
{
    int xMinDecade, yMinDecade;
    double x(double rate) const
    {
        // xMinDecade is negative, so a rate of 1 lands on the right edge, while 10^xMinDecade and
        // a rate of 0 both land on the left; with xMinDecade -8, a rate of 1e-4 lands halfway, at
        // 90 + 280 = 370.
        return kLeft + kWidth * (1 - (rate > 0 ? std::log10(rate) : xMinDecade) / xMinDecade);
    }
    // Here a rate of 1 is at the top and 0 at the bottom: with yMinDecade -5, a rate of 1e-4 gives
    // 70 + 440 * 0.8 = 422.
    double y(double rate) const { return kTop + kHeight * (rate > 0 ? std::log10(rate) : yMinDecade) / yMinDecade; }
};

double rate(long k, long n)
{
    return double(k) / double(n);
}

}  // namespace

// Linear in the number of scores on every call; detSvg calls it maxScore + 2 times for the curve
// plus twice per setting.
DetRates ratesAt(const DetInput &input, int threshold)
{
    DetRates r;
    for (int s : input.genuineScores)
        r.falseNonMatches += s < threshold ? 1 : 0;
    for (int s : input.impostorScores)
        r.falseMatches += s >= threshold ? 1 : 0;
    return r;
}

std::string detSvg(const DetInput &input)
{
    const long genuine = long(input.genuineScores.size()), impostor = long(input.impostorScores.size());
    // One decade below the decade holding the rate of a single event: 2,000,000 impostor scores
    // give floor(-6.3) - 1 = -8, and 10,000 genuine scores give -4 - 1 = -5, so a zero rate never
    // shares a position with a seen one.
    const Axes axes{int(std::floor(std::log10(1.0 / double(impostor)))) - 1,
                    int(std::floor(std::log10(1.0 / double(genuine)))) - 1};
    // Leaves room under the plot for the axis title and 18 px per note, the same spacing the notes
    // use at the end.
    const double height = kTop + kHeight + 70 + 18.0 * double(input.notes.size());
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPictureWidth << "\" height=\"" << height
        << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kLeft << "\" y=\"30\" font-size=\"17\" font-weight=\"bold\">" << escaped(input.title)
        << "</text>\n";

    // Grid and decades.
    for (int d = axes.xMinDecade; d <= 0; ++d) {
        // The lowest decade is labelled 0 rather than with its power, because zero rates are drawn
        // there.
        const double x = axes.x(std::pow(10.0, d));
        svg << "<line x1=\"" << x << "\" y1=\"" << kTop << "\" x2=\"" << x << "\" y2=\"" << kTop + kHeight
            << "\" stroke=\"#ddd\"/>\n<text x=\"" << x << "\" y=\"" << kTop + kHeight + 18
            << "\" text-anchor=\"middle\">" << (d == axes.xMinDecade ? "0" : "1e" + std::to_string(d)) << "</text>\n";
    }
    for (int d = axes.yMinDecade; d <= 0; ++d) {
        const double y = axes.y(std::pow(10.0, d));
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + kWidth << "\" y2=\"" << y
            << "\" stroke=\"#ddd\"/>\n<text x=\"" << kLeft - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
            << (d == axes.yMinDecade ? "0" : "1e" + std::to_string(d)) << "</text>\n";
    }
    svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << kLeft + kWidth / 2 << "\" y=\"" << kTop + kHeight + 40
        << "\" text-anchor=\"middle\">false match rate (impostor comparisons scoring at least the threshold)</text>\n"
        << "<text transform=\"translate(" << kLeft - 55 << "," << kTop + kHeight / 2
        << ") rotate(-90)\" text-anchor=\"middle\">false non-match rate (genuine comparisons below the "
           "threshold)</text>\n";

    // The curve: one point per threshold where a rate changes; dashed where
    // it runs to or along an edge, where no error of a kind was seen.
    struct Point
    {
        int threshold;
        long falseMatches, falseNonMatches;
        double fmr, fnmr;
    };
    std::vector<Point> points;
    // At threshold 0 no non-negative genuine score misses, and with scores at most maxScore the
    // threshold maxScore + 1 counts no false match, so the sweep reaches both ends of the curve.
    for (int t = 0; t <= input.maxScore + 1; ++t) {
        const DetRates r = ratesAt(input, t);
        // Consecutive thresholds with equal counts share one point, which keeps the lowest of
        // those thresholds as its label.
        if (points.empty() || points.back().falseMatches != r.falseMatches ||
            points.back().falseNonMatches != r.falseNonMatches)
            points.push_back({t, r.falseMatches, r.falseNonMatches, rate(r.falseMatches, impostor),
                              rate(r.falseNonMatches, genuine)});
    }
    for (size_t i = 1; i < points.size(); ++i) {
        const Point &a = points[i - 1], &b = points[i];
        // A segment touching a zero count runs to or along an axis edge, where no error was seen
        // rather than a rate measured, so it is dashed.
        const bool edge = !a.falseMatches || !a.falseNonMatches || !b.falseMatches || !b.falseNonMatches;
        svg << "<line x1=\"" << axes.x(a.fmr) << "\" y1=\"" << axes.y(a.fnmr) << "\" x2=\"" << axes.x(b.fmr)
            << "\" y2=\"" << axes.y(b.fnmr) << "\" stroke=\"#1f5fbf\" stroke-width=\"2\""
            << (edge ? " stroke-dasharray=\"5,4\"" : "") << "/>\n";
    }
    double lastLabelX = -100, lastLabelY = -100;
    for (const Point &p : points) {
        const double x = axes.x(p.fmr), y = axes.y(p.fnmr);
        svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"2.5\" fill=\"#1f5fbf\"/>\n";
        // A threshold number is drawn only more than 24 px from the last number drawn, not from
        // the last point, so dense runs keep every dot but show only some numbers.
        if (std::hypot(x - lastLabelX, y - lastLabelY) > 24) {
            svg << "<text x=\"" << x + 5 << "\" y=\"" << y - 5 << "\" font-size=\"10\" fill=\"#1f5fbf\">" << p.threshold
                << "</text>\n";
            lastLabelX = x;
            lastLabelY = y;
        }
    }

    // The settings: each a threshold, so a point on the curve. Settings
    // that land on one point share one mark and one label.
    std::map<std::pair<double, double>, std::vector<const DetSetting *>> marks;
    for (const DetSetting &s : input.settings) {
        const DetRates r = ratesAt(input, s.threshold);
        // Settings with equal counts compute the same two doubles and so share a key; the map
        // orders marks by false match rate, then false non-match rate, which also fixes the order
        // of the stacked labels.
        marks[{rate(r.falseMatches, impostor), rate(r.falseNonMatches, genuine)}].push_back(&s);
    }
    double labelY = kTop + 20;
    for (const auto &[at, settings] : marks) {
        const double x = axes.x(at.first), y = axes.y(at.second);
        bool isDefault = false;
        for (const DetSetting *s : settings)
            isDefault = isDefault || s->security == input.defaultSecurity;
        const std::string colour = isDefault ? "#c0392b" : "#e67e22";
        svg << "<rect x=\"" << x - 5 << "\" y=\"" << y - 5 << "\" width=\"10\" height=\"10\" fill=\"" << colour
            << "\"/>\n";
        // front and back are the first and last in input order, so settings given in rising
        // security read as a range such as security 70-100.
        std::string label = "security " + std::to_string(settings.front()->security);
        if (settings.size() > 1)
            label += "-" + std::to_string(settings.back()->security);
        label += " (threshold " + std::to_string(settings.front()->threshold);
        if (settings.size() > 1)
            label += "-" + std::to_string(settings.back()->threshold);
        label += ")";
        // Labels stack inside the plot's top right, a thin line to their mark.
        const double labelX = kLeft + kWidth - 260;
        svg << "<line x1=\"" << x + 5 << "\" y1=\"" << y << "\" x2=\"" << labelX - 4 << "\" y2=\"" << labelY - 4
            << "\" stroke=\"" << colour << "\" stroke-width=\"0.7\"/>\n<text x=\"" << labelX << "\" y=\"" << labelY
            << "\" fill=\"" << colour << "\">" << escaped(label) << (isDefault ? ", default" : "") << "</text>\n";
        labelY += 18;
    }

    // The table of the settings beside the plot.
    double rowY = kTop + 20;
    const double tableX = kLeft + kWidth + 20;
    svg << "<text x=\"" << tableX << "\" y=\"" << rowY << "\" font-weight=\"bold\">security / threshold:</text>\n"
        << "<text x=\"" << tableX + 20 << "\" y=\"" << rowY + 16
        << "\" font-weight=\"bold\">false non-matches; false matches</text>\n";
    for (const DetSetting &s : input.settings) {
        // Each setting takes two lines, with the rows 34 px apart: with eleven settings the last
        // row's second line is at y = 90 + 374 + 15 = 479, inside the plot's bottom at 510.
        rowY += 34;
        const DetRates r = ratesAt(input, s.threshold);
        svg << "<text x=\"" << tableX << "\" y=\"" << rowY << "\""
            << (s.security == input.defaultSecurity ? " fill=\"#c0392b\"" : "") << ">" << s.security << " / "
            << s.threshold << ": " << rateText(r.falseNonMatches, genuine) << "</text>\n<text x=\"" << tableX + 60
            << "\" y=\"" << rowY + 15 << "\" font-size=\"12\">" << rateText(r.falseMatches, impostor) << "</text>\n";
    }

    // Starts where the height computed above reserved space, so every note's baseline stays inside
    // the picture.
    double noteY = kTop + kHeight + 70;
    for (const std::string &note : input.notes) {
        svg << "<text x=\"" << kLeft - 60 << "\" y=\"" << noteY << "\" font-size=\"12\">" << escaped(note)
            << "</text>\n";
        noteY += 18;
    }
    svg << "</svg>\n";
    return svg.str();
}
