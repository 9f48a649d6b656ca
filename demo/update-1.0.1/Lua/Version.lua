-- The resource version these scripts belong to, and the config texts it adds to the game.
return {resources = "1.0.1", configs = {"Events/winter.txt"}}
