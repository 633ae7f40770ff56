<!DOCTYPE html>
<html>
<head>
<meta charset="windows-1252">
<title>QORSA Main Help Guide</title>
<style>
body { font-family: Tahoma, Arial, sans-serif; background: #2b3a55; color: #e8ecf4; margin: 0; }
.box { margin: 16px auto; max-width: 560px; padding: 8px 20px; }
h1 { font-size: 18px; margin-top: 0; }
h2 { font-size: 14px; margin-bottom: 4px; }
p, li { font-size: 12px; line-height: 1.5; }
a { color: #9fc3ff; }
</style>
</head>
<body>
<div class="box">
<h1>QORSA help guide</h1>
<h2>Getting in</h2>
<p>Register a new driver from the login panel, then log in with your driver name and password.</p>
<h2>Game profiles</h2>
<p>Open <b>Game Profiles</b>, choose a mod, press <b>Browse</b> and open the game's marker file
(for the F1 2002 family, <b>Config.ini</b> in the game folder). Pick your in-game profile and a
car for each class, then save.</p>
<h2>Racing</h2>
<p>In <b>Active Rooms</b>, <b>Create</b> makes a room and <b>Join</b> enters one; a track you
do not have is downloaded first. The host presses <b>Launch Game</b>; the others connect when
the host's game is up. When the game closes you are back in the lobby and your game files are
as they were.</p>
<h2>Talking</h2>
<p>The chat window has the main chat and chat rooms. A double click on a driver in
<b>Drivers Online</b> opens that driver's profile, with a page for private chat.</p>
</div>
</body>
</html>
