<!DOCTYPE html>
<html>
<head>
<meta charset="windows-1252">
<title>QORSA Download section</title>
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
<h1>Download section</h1>
<p>Tracks are downloaded by QORSA itself when you join or create a room on a track you do not
have. The sample site carries these F1 2002 and XRL tracks:</p>
<ul>
<li>a1ring02.zip</li>
<li>barcelona02.zip</li>
<li>hockenheim02.zip</li>
<li>hungaroring02.zip</li>
<li>imola02.zip</li>
<li>indianapolis02.zip</li>
<li>interlagos02.zip</li>
<li>magnycours02.zip</li>
<li>melbourne02.zip</li>
<li>monaco02.zip</li>
<li>montreal02.zip</li>
<li>monza02.zip</li>
<li>nurburgring02.zip</li>
<li>sepang02.zip</li>
<li>silverstone02.zip</li>
<li>spa02.zip</li>
<li>suzuka02.zip</li>
<li>xrldesert-xrl.zip</li>
<li>xrlharbour-xrl.zip</li>
<li>xrloval-xrl.zip</li>
<li>xrlvalley-xrl.zip</li>
</ul>
</div>
</body>
</html>
