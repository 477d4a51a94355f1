-- Shared by the wrk scripts here: one line that bench/run parses, printed
-- once the run is over. Times are in microseconds.
local M = {}

local function int(x)
    return math.floor(x + 0.5)
end

function M.done(summary, latency, requests)
    local e = summary.errors
    io.write(string.format(
        "WRK requests=%d duration_us=%d p50_us=%d p99_us=%d max_us=%d " ..
        "connect=%d read=%d write=%d status=%d timeout=%d\n",
        summary.requests, summary.duration, int(latency:percentile(50)),
        int(latency:percentile(99)), int(latency.max), e.connect, e.read, e.write,
        e.status, e.timeout))
end

-- The session cookie from the environment, when there is one.
function M.cookie()
    local id = os.getenv("CRM_SESSION")
    if id ~= nil and id ~= "" then
        wrk.headers["Cookie"] = "session=" .. id
    end
end

return M
