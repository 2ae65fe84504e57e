-- VARNOX in a real Ardour session, without a display: scripts/check-ardour runs this file with
-- ardour7-lua twice. "create" makes a session with the VST3 and the LV2 on stereo tracks, checks
-- their parameters, sets band 3, plays a tone through both and saves; "reload" opens that session
-- in a fresh process and checks that the settings and the sound came back.
-- Usage: ardour7-lua ardour-check.lua create|reload <session folder> <VST3 bundle> <results file>
-- Writes one PASS or FAIL line per check to the results file and to standard output, then DONE;
-- any failure ends in an error, so that ardour7-lua exits non-zero.

io.stdout:setvbuf ("no") -- what was printed survives a crash of the host

local phase, session_dir, vst3_bundle, results_path = arg[1], arg[2], arg[3], arg[4]
-- Ardour's own threads print to standard output too, sometimes in the middle of a line, so the
-- results also go to a file of their own.
local results = assert (io.open (results_path, "a"))
local session_name = "varnox-check"
local rate = 48000

local formats = {
	{ name = "VST3", id = "VARNOX", type = ARDOUR.PluginType.VST3 },
	{ name = "LV2", id = "https://varnox.audio/plugins/varnox", type = ARDOUR.PluginType.LV2 },
}

local expected_names = {
	"Band 1 Gain", "Band 2 Gain", "Band 3 Gain", "Band 4 Gain", "Band 5 Gain", "Band 6 Gain", "Band 7 Gain",
	"Band 1 Frequency", "Band 2 Frequency", "Band 3 Frequency", "Band 4 Frequency", "Band 5 Frequency",
	"Band 6 Frequency", "Band 7 Frequency",
	"Q", "dB", "hz", "Tone",
	"High Cut Enabled", "High Cut Frequency", "High Cut Q", "Low Cut Enabled", "Low Cut Frequency", "Low Cut Q",
}

-- Controls that the plug-in formats give the host, not parameters of VARNOX: JUCE's VST3 bypass
-- (and program list, when there is one) and LV2's designated free-wheeling and enable ports.
local host_controls = {
	VST3 = { ["Bypass"] = true, ["Program"] = true },
	LV2 = { ["Free Wheeling"] = true, ["Enabled"] = true },
}

-- Band 3 moved onto the 1 kHz test tone and cut by 4.5 dB. Ardour shows a VST3's parameters
-- normalised to 0..1: gain spans -30..+30 dB linearly, frequency 20 Hz..20 kHz with skew 0.25.
local settings = {
	{ label = "Band 3 Gain", value = -4.5, vst3 = (-4.5 + 30) / 60 },
	{ label = "Band 3 Frequency", value = 1000, vst3 = ((1000 - 20) / (20000 - 20)) ^ 0.25 },
}

-- The fixed +3 dB output stage and band 3's cut, at the band's own frequency.
local expected_change_db = 3 - 4.5
local tone_name = "Sine 1.00kHz" -- the Dummy backend's 1 kHz capture port
local tone_dbfs = -18
local dry_track = "Dry"

local failures = 0

local function report (line)
	print (line)
	results:write (line, "\n")
	results:flush ()
end

local function check (ok, what)
	report ((ok and "PASS " or "FAIL ") .. what)
	if not ok then
		failures = failures + 1
	end
	return ok
end

local function finish ()
	if failures > 0 then
		error (string.format ("%d check(s) failed", failures), 0)
	end
	report ("DONE " .. phase)
end

local function control_by_label (proc, label)
	local controls = proc:to_automatable ()
	for parameter in controls:all_automatable_params ():iter () do
		local control = controls:automation_control (parameter, false)
		if not control:isnil () and control:desc ().label == label then
			return control, parameter
		end
	end
	return nil
end

-- The names of the controls Ardour offers for the plug-in, in Ardour's order (for a VST3 the
-- plug-in's own), and the host controls left out.
local function parameter_names (proc, format)
	local names, left_out = {}, {}
	local controls = proc:to_automatable ()
	for parameter in controls:all_automatable_params ():iter () do
		local control = controls:automation_control (parameter, false)
		if not control:isnil () then
			local label = control:desc ().label
			if host_controls[format][label] then
				table.insert (left_out, label)
			else
				table.insert (names, label)
			end
		end
	end
	return names, left_out
end

local function describe_difference (got, want)
	local in_got, in_want, missing, extra = {}, {}, {}, {}
	for _, name in ipairs (got) do in_got[name] = (in_got[name] or 0) + 1 end
	for _, name in ipairs (want) do in_want[name] = true end
	for _, name in ipairs (want) do
		if not in_got[name] then table.insert (missing, name) end
	end
	for name, count in pairs (in_got) do
		if not in_want[name] or count > 1 then table.insert (extra, name) end
	end
	table.sort (extra)
	return string.format ("got %d: [%s]; missing: [%s]; unexpected or repeated: [%s]",
		#got, table.concat (got, ", "), table.concat (missing, ", "), table.concat (extra, ", "))
end

local function check_parameter_names (proc, format)
	local names, left_out = parameter_names (proc, format)
	local want = {}
	for i, name in ipairs (expected_names) do want[i] = name end
	local got = {}
	for i, name in ipairs (names) do got[i] = name end
	-- LV2 has no order of its own here (Ardour sorts its properties by URID), so compare sets.
	local how = "in order"
	if format == "LV2" then
		table.sort (got)
		table.sort (want)
		how = "as a set"
	end
	local same = #got == #want
	for i = 1, #want do
		same = same and got[i] == want[i]
	end
	local note = #left_out > 0 and ("; host controls not counted: " .. table.concat (left_out, ", ")) or ""
	if same then
		check (true, string.format ("%s lists exactly the %d parameters (%s)%s", format, #want, how, note))
	else
		check (false, string.format ("%s parameters (%s): %s%s", format, how, describe_difference (names, expected_names), note))
	end
end

local function use_test_tone ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend and not backend:isnil (), "no Dummy audio backend")
	-- Each capture port plays a sine at -18 dBFS, a third of an octave apart around 1 kHz.
	backend:set_device_name ("Sine Wave 1K, 1/3 Oct")
end

local function tone_port ()
	for i = 1, 64 do
		local name = "system:capture_" .. i
		if AudioEngine:get_pretty_name_by_name (name) == tone_name then
			return name
		end
	end
	return nil
end

local function plugin_track (format)
	local route = Session:route_by_name (format.name)
	if route:isnil () then
		return nil
	end
	local proc = route:nth_plugin (0)
	if proc:isnil () then
		return route, nil
	end
	return route, proc
end

-- Rolls the transport, lets the parameter smoothing settle and returns each track's peak
-- level per channel (dBFS) over the next second.
local function measure (track_names)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	sleep (0.5)
	for _, name in ipairs (track_names) do
		Session:route_by_name (name):peak_meter ():reset_max ()
	end
	sleep (1)
	local rolled = Session:transport_rolling () and Session:transport_sample () > 0
	local levels = {}
	for _, name in ipairs (track_names) do
		local meter = Session:route_by_name (name):peak_meter ()
		levels[name] = {
			meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak),
			meter:meter_level (1, ARDOUR.MeterType.MeterMaxPeak),
		}
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep (0.2)
	return rolled, levels
end

local function check_sound (rolled, levels, when)
	local dry = levels[dry_track]
	-- The tone, and nothing else, on both channels of the dry track.
	local tone_arrived = math.abs (dry[1] - tone_dbfs) < 0.1 and math.abs (dry[2] - tone_dbfs) < 0.1
	for _, format in ipairs (formats) do
		local out = levels[format.name]
		local ok = rolled and tone_arrived
		local changes = {}
		for c = 1, 2 do
			local change = out[c] - dry[c]
			ok = ok and math.abs (change - expected_change_db) <= 0.1
			changes[c] = string.format ("%+.2f", change)
		end
		check (ok, string.format ("%s %s: with the transport %s, the 1 kHz tone (dry %.2f / %.2f dBFS) comes out at %.2f / %.2f dBFS, "
			.. "%s / %s dB (expected %+.2f: +3 dB output stage, band 3 at -4.5 dB)",
			format.name, when, rolled and "rolling" or "NOT rolling", dry[1], dry[2], out[1], out[2],
			changes[1], changes[2], expected_change_db))
	end
end

local function report_dsp_time ()
	for _, format in ipairs (formats) do
		local _, proc = plugin_track (format)
		if proc then
			local ok, times = proc:to_insert ():get_stats (0, 0, 0, 0)
			if ok then
				report (string.format ("INFO %s DSP time per %d-sample cycle: min %d, avg %.0f, max %d us",
					format.name, Session:get_block_size (), times[1], times[3], times[2]))
			end
		end
	end
end

local function create ()
	use_test_tone ()
	if not check (create_session (session_dir, session_name, rate) ~= nil, "Ardour created a session at " .. rate .. " Hz on the Dummy backend") then
		return
	end

	local tone = tone_port ()
	if not check (tone ~= nil, "the Dummy backend offers a 1 kHz test tone") then
		return
	end

	local names = { dry_track }
	for _, format in ipairs (formats) do table.insert (names, format.name) end
	for _, name in ipairs (names) do
		-- No automatic input connections: they are made later on another thread and would mix
		-- other capture ports into the tone.
		local track = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false):front ()
		for c = 0, 1 do
			track:input ():connect (track:input ():nth (c), tone, nil)
		end
		-- Hear the inputs while the transport rolls over an empty playlist.
		track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	end

	for _, format in ipairs (formats) do
		local track = Session:route_by_name (format.name)
		local proc = ARDOUR.LuaAPI.new_plugin (Session, format.id, format.type, "")
		-- Adding a nil processor would crash Ardour, so stop at a missing plug-in.
		if not check (not proc:isnil (), format.name .. " " .. format.id .. " is known to Ardour") then
			return
		end
		if not check (track:add_processor_by_index (proc, 0, nil, true) == 0, format.name .. " inserted on a stereo track") then
			return
		end
		local plugin = proc:to_insert ():plugin (0)
		local path = plugin:get_info ().path
		local from_bundle = format.type ~= ARDOUR.PluginType.VST3 or path:sub (1, #vst3_bundle + 1) == vst3_bundle .. "/"
		check (plugin:name () == "VARNOX" and from_bundle
			and proc:input_streams ():n_audio () == 2 and proc:output_streams ():n_audio () == 2,
			string.format ("%s runs as '%s' with %d inputs and %d outputs%s", format.name, plugin:name (),
				proc:input_streams ():n_audio (), proc:output_streams ():n_audio (),
				format.type == ARDOUR.PluginType.VST3 and (", loaded from " .. path) or ""))

		check_parameter_names (proc, format.name)

		for _, setting in ipairs (settings) do
			local control = control_by_label (proc, setting.label)
			local value = format.type == ARDOUR.PluginType.VST3 and setting.vst3 or setting.value
			if check (control ~= nil, string.format ("%s has a '%s' control", format.name, setting.label)) then
				control:set_value (value, PBD.GroupControlDisposition.NoGroup)
			end
		end
	end

	local rolled, levels = measure (names)
	check_sound (rolled, levels, "as set")
	report_dsp_time ()

	local saved = Session:save_state ("", false, false, false, false, false) == 0
	local file = io.open (session_dir .. "/" .. session_name .. ".ardour", "r")
	if file then file:close () end
	check (saved and file ~= nil, "the session saved to " .. session_dir .. "/" .. session_name .. ".ardour")
	close_session ()
end

local function reload ()
	use_test_tone ()
	if not check (load_session (session_dir, session_name) ~= nil, "a fresh Ardour process loaded the saved session") then
		return
	end

	local unknown = {}
	for name in Session:unknown_processors ():iter () do table.insert (unknown, name) end
	local restored = #unknown == 0
	for _, format in ipairs (formats) do
		local _, proc = plugin_track (format)
		restored = restored and proc ~= nil and proc:to_insert ():type () == format.type
			and proc:to_insert ():plugin (0):name () == "VARNOX"
	end
	if not check (restored, "both VARNOX instances are back on their tracks"
		.. (#unknown > 0 and (" (Ardour could not load: " .. table.concat (unknown, ", ") .. ")") or "")) then
		return
	end

	-- What the VST3 itself reports, not Ardour's copy of the value.
	local _, vst3 = plugin_track (formats[1])
	local kept, readings = true, {}
	for _, setting in ipairs (settings) do
		local _, parameter = control_by_label (vst3, setting.label)
		local value, ok = nil, false
		if parameter then
			local result, refs = ARDOUR.LuaAPI.get_processor_param (vst3, parameter:id (), true)
			value, ok = result, refs[3]
		end
		kept = kept and ok and math.abs (value - setting.vst3) < 1e-4
		table.insert (readings, string.format ("%s %s (expected %.6f)", setting.label, value and string.format ("%.6f", value) or "missing", setting.vst3))
	end
	check (kept, "VST3 reports its saved settings after the reload: " .. table.concat (readings, ", "))

	-- The LV2's parameters reach Ardour as patch properties that the plug-in never reports back,
	-- so its restored state shows in its sound: a lost state would play the tone at +3 dB.
	local names = { dry_track }
	for _, format in ipairs (formats) do table.insert (names, format.name) end
	local rolled, levels = measure (names)
	check_sound (rolled, levels, "after the reload")
	close_session ()
end

if phase == "create" then
	create ()
elseif phase == "reload" then
	reload ()
else
	check (false, "unknown phase '" .. tostring (phase) .. "' (use create or reload)")
end

finish ()
