-- POST /auth/login round CRM_LOGIN_ACCOUNTS accounts (bench-login-K@example.com,
-- K from 0), each from an address of its own sent as X-Forwarded-For, with
-- the password in CRM_PASSWORD (already form-encoded): every login stays
-- inside the server's budgets per account and per address (see bench/run).
-- Each answer is a 302 with a new session.
local report = dofile(os.getenv("CRM_WRK_DIR") .. "/report.lua")

local accounts = tonumber(os.getenv("CRM_LOGIN_ACCOUNTS"))
local password = os.getenv("CRM_PASSWORD")
local threads = 0

function setup(thread)
    thread:set("id", threads)
    threads = threads + 1
end

-- Each thread starts far from the others' accounts and takes the next one
-- for every request.
local sent = 0
function request()
    local k = (id * 7919 + sent) % accounts
    sent = sent + 1
    return wrk.format("POST", nil, {
        ["Content-Type"] = "application/x-www-form-urlencoded",
        ["X-Forwarded-For"] = string.format("10.0.%d.%d", math.floor(k / 256), k % 256),
    }, "email=bench-login-" .. k .. "%40example.com&password=" .. password)
end

done = report.done
