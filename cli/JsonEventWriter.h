#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <ostream>
#include <string>

// Writes the JSON Lines events of one invocation: each a single line with "schema", "event",
// "time" (seconds since the writer was made) and "device" first, then the event's fields.
class JsonEventWriter {
public:
    using Fields = nlohmann::ordered_json;

    JsonEventWriter(std::ostream& out, std::string device);

    void Write(const std::string& event, const Fields& fields);
    // Seconds since the start, rounded to milliseconds.
    double Elapsed() const;

private:
    std::ostream& out_;
    std::string device_;
    std::chrono::steady_clock::time_point start_;
};
