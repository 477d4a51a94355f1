-- GET of the URL given to wrk, with the session cookie in CRM_SESSION.
local report = dofile(os.getenv("CRM_WRK_DIR") .. "/report.lua")

report.cookie()
done = report.done
